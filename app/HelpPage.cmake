# One help page for the browser: the sources declare Shift_JIS for the CHM compiler but are UTF-8.
# Usage: cmake -DIN=<source page> -DOUT=<page> -P HelpPage.cmake
file(READ "${IN}" text)
string(REPLACE "charset=Shift_JIS" "charset=UTF-8" text "${text}")
file(WRITE "${OUT}" "${text}")
