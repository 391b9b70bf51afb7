# The product's identity: the one place its names and version are written. The build, the bundle
# and the code (through JUCE's JucePlugin_* definitions, read by source/platform/ProductIdentity.h)
# all take them from here.
set(PLOVIX_PRODUCT_NAME "QM Plovix")
set(PLOVIX_MAKER "Quillmoor Software")
set(PLOVIX_VERSION 8.2.8)
set(PLOVIX_MAKER_CODE Qlmr)
set(PLOVIX_PRODUCT_CODE Plvx)

# Derived forms: "Plovix" (the display name without its two-letter prefix) and "QuillmoorSoftware".
string(REGEX REPLACE "^QM " "" PLOVIX_SHORT_NAME "${PLOVIX_PRODUCT_NAME}")
string(REPLACE " " "" PLOVIX_MAKER_ID "${PLOVIX_MAKER}")
