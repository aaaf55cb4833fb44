# Writes a generated binding file without the generator's time stamp, so that
# the same package always gives the same bytes.
#   cmake -DIN=raw.cpp -DOUT=final.cpp -P strip_stamp.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "\n\\*\\* Generated automatically by [^\n]*" "\n** Generated automatically by tolua++." text "${text}")
# A script's number reaches a parameter or field through a range-checked
# conversion instead of the generator's plain cast (host/bindings/ScriptNumbers.h).
string(REGEX REPLACE "\\(\\(([^()]*)\\)[ ]*tolua_tonumber\\((tolua_S,[^()]*)\\)\\)"
       "(ctrl_script_number<\\1>(tolua_tonumber(\\2)))" text "${text}")
string(REGEX REPLACE "\\(int\\)tolua_tonumber\\((tolua_S,[^()]*)\\)" "ctrl_script_number<int>(tolua_tonumber(\\1))"
       text "${text}")
file(WRITE "${OUT}" "${text}")
