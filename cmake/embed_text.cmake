# Turns a text file into a C++ raw byte array initialiser, byte for byte (CR LF kept).
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "${bytes}0x00\n")
