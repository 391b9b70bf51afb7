#!/bin/sh
# Sets up, builds, installs the VST3 bundle into ~/.vst3 and renders the demo through it.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
sh "$root/tools/install-deps.sh"
sh "$root/tools/build.sh" "$root/build-release" -DPLOVIX_BUILD_TESTS=OFF
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/QM Plovix.vst3"
cp -R "$root/build-release/Plovix_artefacts/Release/VST3/QM Plovix.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/QM Plovix.vst3"
"$root/build-release/tools/plovix_demo_host" "$HOME/.vst3/QM Plovix.vst3" "$root/plovix-demo.wav"
