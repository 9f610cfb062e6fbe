# Compiler settings shared by every target of the project.

add_library(orlenta_options INTERFACE)
target_compile_options(orlenta_options INTERFACE -Wall -Wextra)
target_compile_definitions(orlenta_options INTERFACE
    QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
if(ORLENTA_WERROR)
    target_compile_options(orlenta_options INTERFACE -Werror)
endif()
if(ORLENTA_SANITIZE)
    target_compile_options(orlenta_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_link_options(orlenta_options INTERFACE -fsanitize=address,undefined)
    # Executables link position-dependent: in a position-independent one,
    # each of the sanitizers' records of a check needs a relocation at load
    # time, which took a third of every test binary's size on disk.
    target_link_options(orlenta_options INTERFACE -no-pie)
endif()

# orlenta_area(NAME DIRS dir... [FILES glob...] [DEPS ...]): one layer of the
# shared code as a static library built from every source file below DIRS
# (and the FILES globs). Layers link only downward.
function(orlenta_area name)
    cmake_parse_arguments(ARG "" "" "DIRS;FILES;DEPS" ${ARGN})
    set(patterns)
    foreach(dir ${ARG_DIRS})
        list(APPEND patterns "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    endforeach()
    set(sources)
    if(patterns)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
    endif()
    # FILES globs match one folder only, never its subfolders.
    set(flat)
    foreach(glob ${ARG_FILES})
        list(APPEND flat "${CMAKE_CURRENT_SOURCE_DIR}/${glob}")
    endforeach()
    if(flat)
        file(GLOB flat_sources CONFIGURE_DEPENDS ${flat})
        list(APPEND sources ${flat_sources})
    endif()
    if(sources MATCHES "\\.cpp")
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} PUBLIC orlenta_options ${ARG_DEPS})
        orlenta_refresh_autogen(${name} "${sources}")
    else()
        # A layer with no code yet still carries its include path and deps.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} INTERFACE orlenta_options ${ARG_DEPS})
    endif()
endfunction()

# Ninja's moc step only knows the sources of the previous configure: when a
# glob brings a new file, forget the step's stamp so moc sees the new file.
function(orlenta_refresh_autogen target sources)
    string(SHA1 digest "${sources}")
    if(NOT "${digest}" STREQUAL "${ORLENTA_SOURCES_${target}}")
        file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
        set(ORLENTA_SOURCES_${target} "${digest}" CACHE INTERNAL "")
    endif()
endfunction()

# orlenta_add_resources(TARGET NAME name PREFIX prefix BASE dir FILES glob...):
# compiles the files matching the globs below BASE into the target as Qt
# resource data, uncompressed, each under PREFIX + its path relative to BASE.
# The code registers it with Q_INIT_RESOURCE(name).
function(orlenta_add_resources target)
    cmake_parse_arguments(ARG "" "NAME;PREFIX;BASE" "FILES" ${ARGN})
    set(patterns)
    foreach(glob ${ARG_FILES})
        list(APPEND patterns "${ARG_BASE}/${glob}")
    endforeach()
    file(GLOB files CONFIGURE_DEPENDS ${patterns})
    list(SORT files)
    set(entries "")
    foreach(file ${files})
        file(RELATIVE_PATH alias "${ARG_BASE}" "${file}")
        string(APPEND entries "        <file alias=\"${alias}\">${file}</file>\n")
    endforeach()
    set(qrc "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.qrc")
    file(CONFIGURE OUTPUT "${qrc}" CONTENT
        "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"${ARG_PREFIX}\">\n${entries}    </qresource>\n</RCC>\n"
        @ONLY)
    qt6_add_resources(generated "${qrc}" OPTIONS -no-compress)
    target_sources(${target} PRIVATE ${generated})
endfunction()
