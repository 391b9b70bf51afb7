#!/bin/sh
# Installs everything the build, the tests and the demo need on Debian 12 (run as root).
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
    build-essential cmake pkg-config ccache git \
    juce-modules-source juce-tools \
    libasound2-dev libcurl4-gnutls-dev libflac-dev libvorbis-dev libogg-dev \
    libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev libfontconfig1-dev \
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxtst-dev \
    libgl-dev libgl1-mesa-dri \
    libgtest-dev googletest libbenchmark-dev \
    xvfb xauth openbox \
    clang libclang-rt-14-dev \
    valgrind

# The typefaces (OFL) and the line icons (ISC) come from the npm registry, unpacked with their
# licences into a git-ignored folder that the build embeds. Versions and checksums are pinned, so
# every build embeds the same files.
root="$(cd "$(dirname "$0")/.." && pwd)"
assets="$root/resources/fetched"
fonts_pkg="@expo-google-fonts/poppins@0.4.1"
fonts_tgz="expo-google-fonts-poppins-0.4.1.tgz"
fonts_sha="de5ee7515fec3f68ce73aea4ceec8dee1d51434a3791bcdf1b994e76385a3c89"
icons_pkg="lucide-static@1.62.0"
icons_tgz="lucide-static-1.62.0.tgz"
icons_sha="386f9080c440d6f5049cefe3456ae8357f7a0c7f76e59670cd1cb83bc7050a44"
stamp="$assets/.complete"
wanted="$fonts_pkg $icons_pkg $(cksum < "$root/resources/lucide-icons.txt")"

if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
    command -v npm >/dev/null 2>&1 || apt-get install -y -qq --no-install-recommends nodejs npm
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && npm pack --silent "$fonts_pkg" "$icons_pkg" >/dev/null)
    printf '%s  %s\n%s  %s\n' "$fonts_sha" "$work/$fonts_tgz" "$icons_sha" "$work/$icons_tgz" | sha256sum -c --quiet -

    mkdir -p "$work/fonts" "$work/icons"
    tar xzf "$work/$fonts_tgz" -C "$work/fonts" --strip-components=2 \
        package/600SemiBold/Poppins_600SemiBold.ttf package/600SemiBold_Italic/Poppins_600SemiBold_Italic.ttf
    tar xzf "$work/$fonts_tgz" -C "$work/fonts" --strip-components=1 package/LICENSE_FONT
    tar xzf "$work/$icons_tgz" -C "$work/icons" --strip-components=1 package/LICENSE
    tar xzf "$work/$icons_tgz" -C "$work/icons" --strip-components=2 \
        $(sed 's#.*#package/icons/&.svg#' "$root/resources/lucide-icons.txt")

    rm -rf "$assets"
    mkdir -p "$assets/fonts" "$assets/icons"
    mv "$work/fonts/Poppins_600SemiBold.ttf" "$assets/fonts/Poppins-SemiBold.ttf"
    mv "$work/fonts/Poppins_600SemiBold_Italic.ttf" "$assets/fonts/Poppins-SemiBoldItalic.ttf"
    mv "$work/fonts/LICENSE_FONT" "$assets/fonts/OFL.txt"
    mv "$work/icons/LICENSE" "$assets/icons/LICENSE.txt"
    mv "$work/icons/"*.svg "$assets/icons/"
    echo "$wanted" > "$stamp"
fi
