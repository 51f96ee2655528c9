# Export of grid rows to files; compiled into trovex_store.
target_sources(trovex_store PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/exporttable.cpp ${CMAKE_CURRENT_LIST_DIR}/exporttable.h
    ${CMAKE_CURRENT_LIST_DIR}/cfbwriter.cpp ${CMAKE_CURRENT_LIST_DIR}/cfbwriter.h
    ${CMAKE_CURRENT_LIST_DIR}/xlswriter.cpp ${CMAKE_CURRENT_LIST_DIR}/xlswriter.h
    ${CMAKE_CURRENT_LIST_DIR}/xlsxfilewriter.cpp ${CMAKE_CURRENT_LIST_DIR}/xlsxfilewriter.h
    ${CMAKE_CURRENT_LIST_DIR}/textwriters.cpp ${CMAKE_CURRENT_LIST_DIR}/textwriters.h
    ${CMAKE_CURRENT_LIST_DIR}/datasetdelimited.cpp ${CMAKE_CURRENT_LIST_DIR}/datasetdelimited.h
    ${CMAKE_CURRENT_LIST_DIR}/exportformat.cpp ${CMAKE_CURRENT_LIST_DIR}/exportformat.h
    ${CMAKE_CURRENT_LIST_DIR}/gridexport.cpp ${CMAKE_CURRENT_LIST_DIR}/gridexport.h
    ${CMAKE_CURRENT_LIST_DIR}/listcolumn.h
)
target_link_libraries(trovex_store PRIVATE PkgConfig::XLSXWRITER)
