# Build settings of the plug-in, shared by every format it is delivered in.
#
# The target Plovix is the one static library of the system's code (all of source/ plus the
# JUCE modules). The VST3 bundle, the tests, the tools and the benchmarks link it, so nothing
# compiles twice. Use plovix_link_core() for a new executable.

set(PLOVIX_FORMATS VST3)
if(PLOVIX_AAX_SDK_PATH)
    juce_set_aax_sdk_path("${PLOVIX_AAX_SDK_PATH}")
    list(APPEND PLOVIX_FORMATS AAX)
endif()

juce_add_plugin(Plovix
    PRODUCT_NAME "${PLOVIX_PRODUCT_NAME}"
    COMPANY_NAME "${PLOVIX_MAKER}"
    BUNDLE_ID "com.${PLOVIX_MAKER_ID}.${PLOVIX_SHORT_NAME}"
    VERSION ${PLOVIX_VERSION}
    PLUGIN_MANUFACTURER_CODE ${PLOVIX_MAKER_CODE}
    PLUGIN_CODE ${PLOVIX_PRODUCT_CODE}
    FORMATS ${PLOVIX_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx Filter
    AAX_IDENTIFIER com.${PLOVIX_MAKER_ID}.${PLOVIX_SHORT_NAME}AAX
    AAX_CATEGORY AAX_ePlugInCategory_EQ AAX_ePlugInCategory_Dynamics AAX_ePlugInCategory_Effect
    NEEDS_CURL TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE PLOVIX_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/source/*.cpp
    ${PROJECT_SOURCE_DIR}/source/*.h)
target_sources(Plovix PRIVATE ${PLOVIX_SOURCES})
target_include_directories(Plovix PUBLIC ${PROJECT_SOURCE_DIR}/source)

# JUCE's recommended warnings on our own files only: the JUCE modules are compiled into the same
# library and are not ours to change. Use plovix_own_warnings() for the files of other targets.
function(plovix_own_warnings)
    set_source_files_properties(${ARGN} PROPERTIES
        COMPILE_OPTIONS "$<TARGET_PROPERTY:juce::juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>")
endfunction()
plovix_own_warnings(${PLOVIX_SOURCES})

# The typefaces and line icons are fetched by the setup script (not kept in the repository) and
# embedded here; their licences ship in the bundle's Resources folder.
set(PLOVIX_FETCHED_DIR ${PROJECT_SOURCE_DIR}/resources/fetched)
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/lucide-icons.txt PLOVIX_ICON_NAMES)
set(PLOVIX_RESOURCE_FILES
    ${PLOVIX_FETCHED_DIR}/fonts/Poppins-SemiBold.ttf
    ${PLOVIX_FETCHED_DIR}/fonts/Poppins-SemiBoldItalic.ttf)
foreach(icon IN LISTS PLOVIX_ICON_NAMES)
    list(APPEND PLOVIX_RESOURCE_FILES ${PLOVIX_FETCHED_DIR}/icons/${icon}.svg)
endforeach()
set(PLOVIX_LICENCE_FILES ${PLOVIX_FETCHED_DIR}/fonts/OFL.txt ${PLOVIX_FETCHED_DIR}/icons/LICENSE.txt)
foreach(file IN LISTS PLOVIX_RESOURCE_FILES PLOVIX_LICENCE_FILES)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${file} is missing: the typefaces and icons are fetched by the setup "
                            "command. Run: sh tools/install-deps.sh")
    endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/lucide-icons.txt ${PLOVIX_FETCHED_DIR}/.complete)

juce_add_binary_data(PlovixBinaryData SOURCES ${PLOVIX_RESOURCE_FILES})
set_target_properties(PlovixBinaryData PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
target_link_libraries(Plovix PRIVATE PlovixBinaryData)

target_compile_definitions(Plovix PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    PLOVIX_AAX_BYPASS_PARAMETER="Master Bypass")

if(PLOVIX_ASSERTIONS)
    target_compile_definitions(Plovix PUBLIC JUCE_FORCE_DEBUG=1 JUCE_CHECK_MEMORY_LEAKS=1)
endif()

target_link_libraries(Plovix
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        PkgConfig::PLOVIX_SYSTEM_LIBS
        juce::juce_recommended_config_flags)

juce_generate_juce_header(Plovix)
set_target_properties(Plovix PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

# Executables that link the core see the same JUCE headers and settings as the plug-in.
function(plovix_link_core target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Plovix,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Plovix,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Plovix juce::juce_recommended_config_flags)
endfunction()

set(PLOVIX_VST3_BUNDLE "${CMAKE_BINARY_DIR}/Plovix_artefacts/$<CONFIG>/VST3/${PLOVIX_PRODUCT_NAME}.vst3")

# The embedded typefaces' and icons' licences travel with the bundle.
add_custom_command(TARGET Plovix_VST3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PLOVIX_VST3_BUNDLE}/Contents/Resources/Licences"
    COMMAND ${CMAKE_COMMAND} -E copy ${PLOVIX_FETCHED_DIR}/fonts/OFL.txt
            "${PLOVIX_VST3_BUNDLE}/Contents/Resources/Licences/Poppins-OFL.txt"
    COMMAND ${CMAKE_COMMAND} -E copy ${PLOVIX_FETCHED_DIR}/icons/LICENSE.txt
            "${PLOVIX_VST3_BUNDLE}/Contents/Resources/Licences/Lucide-LICENSE.txt"
    VERBATIM)
