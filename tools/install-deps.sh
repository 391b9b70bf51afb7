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
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev \
    libgl-dev libgl1-mesa-dri \
    libgtest-dev googletest libbenchmark-dev \
    xvfb xauth
