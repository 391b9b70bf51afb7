#!/bin/sh
# Checks the include rule of source/ (README, "Map of source/"): platform/ includes only itself;
# parameters/ and dsp/ (plain DSP classes, the sections among them) include neither the frame nor
# the component kit, nor anything above them.
# Prints each offending include and fails when there is one.
cd "$(dirname "$0")/../source" || exit 2
status=0
report() { [ -n "$1" ] && { echo "$1"; status=1; }; }
report "$(grep -rnE '#include "[a-z_]+/' platform | grep -v '#include "platform/')"
report "$(grep -rnE '#include "(frame|ui_kit|editor|presets|online)/' parameters dsp)"
exit $status
