# cmake -DGROFF=... -DSOURCE=manual.ms -DOUTPUT=manual.pdf -P TypesetManual.cmake
# Runs groff with the ms macros and the table preprocessor; warnings fail the build.
execute_process(
    COMMAND ${GROFF} -t -ms -Tpdf -wall ${SOURCE}
    OUTPUT_FILE ${OUTPUT}.part
    ERROR_VARIABLE messages
    RESULT_VARIABLE result)

if(NOT result EQUAL 0 OR NOT messages STREQUAL "")
    file(REMOVE ${OUTPUT}.part)
    message(FATAL_ERROR "groff failed on ${SOURCE}:\n${messages}")
endif()

file(RENAME ${OUTPUT}.part ${OUTPUT})
