# Run by the per-user install (with CMAKE_INSTALL_PREFIX set to the installing user's home): writes
# the desktop entry that names the program in that home's ~/.local/bin, which is not on every
# desktop session's PATH. A path with characters the entry's Exec key reserves is quoted and
# escaped as desktop entries require (each escape's backslash doubled by the string escapes).
set(exec "${CMAKE_INSTALL_PREFIX}/.local/bin/selvane")
string(REPLACE "%" "%%" exec "${exec}")
if(NOT exec MATCHES "^[-A-Za-z0-9/._+%]+$")
    string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
    foreach(reserved "\"" "`" "$")
        string(REPLACE "${reserved}" "\\\\${reserved}" exec "${exec}")
    endforeach()
    set(exec "\"${exec}\"")
endif()
file(READ "${CMAKE_CURRENT_LIST_DIR}/../resources/linux/com.orrimat.selvane.desktop.in" entry)
string(REPLACE "@SELVANE_DESKTOP_EXEC@" "${exec}" entry "${entry}")
set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/.local/share/applications/com.orrimat.selvane.desktop")
message(STATUS "Installing: ${path}")
file(WRITE "${path}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${path}")
