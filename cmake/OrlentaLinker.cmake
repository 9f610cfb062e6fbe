# Links with lld when the compiler can use it (scripts/install-deps.sh
# installs it). The sanitizer build's test executables each link most of the
# instrumented layers, and ld.bfd links one at a time on a single core while
# the build waits for it; lld reads the same objects and archives several
# times faster and makes the same programs. Without lld, the system linker.
option(ORLENTA_USE_LLD "Link with lld when the compiler can use it" ON)
if(ORLENTA_USE_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" ORLENTA_HAVE_LLD)
    if(ORLENTA_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
