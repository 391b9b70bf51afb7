# Build settings of the plug-in, shared by every format it is delivered in.
#
# Each layer of source/ is a static library that links only the layers below it (README, "Map of
# source/"): plovix_platform, plovix_dsp, plovix_parameters, plovix_online, plovix_presets,
# plovix_frame, plovix_ui_kit, plovix_editor and the plug-in layer, the target Plovix
# (plugin/: the plug-in entry and the product with its editor). A layer's files find only
# its own folders and those below it, through an include root of links made for it
# (build/layers/<layer>/), so an include that points up does not compile. JUCE's modules are
# compiled once, into plovix_juce. The VST3 bundle, the tests, the tools and the benchmarks link
# these libraries, so nothing compiles twice. Use plovix_link_core() for a new executable.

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

# JUCE's recommended warnings on our own files only: the JUCE modules are compiled into the same
# library and are not ours to change. Use plovix_own_warnings() for the files of other targets.
function(plovix_own_warnings)
    set_source_files_properties(${ARGN} PROPERTIES
        COMPILE_OPTIONS "$<TARGET_PROPERTY:juce::juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>")
endfunction()
plovix_own_warnings(${PLOVIX_SOURCES})

# The include rule of source/ (tools/check-layers.sh) is part of the build: a wrong-way include or
# an include cycle through several folders fails it.
set(PLOVIX_LAYERS_STAMP ${CMAKE_BINARY_DIR}/source-layers.checked)
add_custom_command(OUTPUT ${PLOVIX_LAYERS_STAMP}
    COMMAND sh ${PROJECT_SOURCE_DIR}/tools/check-layers.sh
    COMMAND ${CMAKE_COMMAND} -E touch ${PLOVIX_LAYERS_STAMP}
    DEPENDS ${PLOVIX_SOURCES} ${PROJECT_SOURCE_DIR}/tools/check-layers.sh
    COMMENT "Checking the include layers of source/"
    VERBATIM)
add_custom_target(plovix_source_layers DEPENDS ${PLOVIX_LAYERS_STAMP})
add_dependencies(Plovix plovix_source_layers)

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

# The bundle exports only its entry points: every library of it is built as the plug-in target is.
function(plovix_hidden_and_relocatable target)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
endfunction()

# JUCE's modules, compiled once with the plug-in's settings. The libraries that link plovix_juce
# see the modules' headers and definitions; none compiles a module again.
set(PLOVIX_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_opengl juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
    juce_audio_utils juce_dsp)
add_library(plovix_juce STATIC)
foreach(module IN LISTS PLOVIX_JUCE_MODULES)
    target_link_libraries(plovix_juce PRIVATE juce::${module})
    target_include_directories(plovix_juce INTERFACE $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(plovix_juce INTERFACE $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
target_compile_definitions(plovix_juce PRIVATE $<TARGET_PROPERTY:Plovix,COMPILE_DEFINITIONS>)
target_link_libraries(plovix_juce PUBLIC PkgConfig::PLOVIX_SYSTEM_LIBS juce::juce_recommended_config_flags)
plovix_hidden_and_relocatable(plovix_juce)

juce_generate_juce_header(Plovix)
get_target_property(PLOVIX_JUCE_HEADER_DIR Plovix JUCE_GENERATED_SOURCES_DIRECTORY)
add_custom_target(plovix_juce_header DEPENDS ${PLOVIX_JUCE_HEADER_DIR}/JuceHeader.h)

# The layers, lowest first: each sees its own folders and those of the layers below it.
set(PLOVIX_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)
function(plovix_add_layer target)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "FOLDERS;SEES;LINKS")
    set(root ${PLOVIX_LAYER_ROOTS}/${target})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root})
    set(sources)
    foreach(folder IN LISTS layer_FOLDERS layer_SEES)
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/source/${folder} ${root}/${folder} SYMBOLIC)
    endforeach()
    foreach(folder IN LISTS layer_FOLDERS)
        file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
            ${PROJECT_SOURCE_DIR}/source/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/source/${folder}/*.h)
        list(APPEND sources ${folder_sources})
    endforeach()
    if(NOT TARGET ${target})
        add_library(${target} STATIC)
    endif()
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} PUBLIC ${root})
    target_include_directories(${target} PRIVATE ${PLOVIX_JUCE_HEADER_DIR}
        $<TARGET_PROPERTY:PlovixBinaryData,INTERFACE_INCLUDE_DIRECTORIES>)
    if(NOT target STREQUAL Plovix)
        # The plug-in's own settings (its JucePlugin_ definitions among them), as its code had them.
        target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Plovix,COMPILE_DEFINITIONS>)
    endif()
    target_link_libraries(${target} PUBLIC ${layer_LINKS} plovix_juce)
    add_dependencies(${target} plovix_juce_header PlovixBinaryData plovix_source_layers)
    plovix_hidden_and_relocatable(${target})
endfunction()

plovix_add_layer(plovix_platform FOLDERS platform)
plovix_add_layer(plovix_dsp FOLDERS dsp SEES platform LINKS plovix_platform)
plovix_add_layer(plovix_parameters FOLDERS parameters SEES platform dsp LINKS plovix_dsp)
# The web client uses nothing of the DSP or the parameters.
plovix_add_layer(plovix_online FOLDERS online SEES platform LINKS plovix_platform)
plovix_add_layer(plovix_presets FOLDERS presets SEES platform dsp parameters online
    LINKS plovix_parameters plovix_online)
plovix_add_layer(plovix_frame FOLDERS frame SEES platform dsp parameters online presets LINKS plovix_presets)
plovix_add_layer(plovix_ui_kit FOLDERS ui_kit SEES platform dsp parameters online presets frame
    LINKS plovix_frame)
plovix_add_layer(plovix_editor FOLDERS editor SEES platform dsp parameters online presets frame ui_kit
    LINKS plovix_ui_kit)
target_link_libraries(plovix_ui_kit PRIVATE PlovixBinaryData)
# The plug-in layer is the plug-in's own target: the entry and the product with its editor.
plovix_add_layer(Plovix FOLDERS plugin SEES platform dsp parameters online frame presets ui_kit editor
    LINKS plovix_editor)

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
