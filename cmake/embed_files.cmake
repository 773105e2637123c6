# Writes a C++ file holding files' bytes as arrays, so that the program carries them rather than reading them
# from a path it might not find. Run at build time:
#   cmake -DOUTPUT=file.cpp -DNAMES=kName1,kName2 -DFILES=a.bmp,b.bmp -P cmake/embed_files.cmake
# Each name becomes `extern const unsigned char NAME[]` and `extern const unsigned long NAMESize`.
string(REPLACE "," ";" NAMES "${NAMES}")
string(REPLACE "," ";" FILES "${FILES}")
set(text "// Made by cmake/embed_files.cmake at build time: each file's bytes.\n")
list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  list(GET NAMES ${index} name)
  list(GET FILES ${index} path)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND text "extern const unsigned char ${name}[] = {\n${bytes}};\n"
                     "extern const unsigned long ${name}Size = ${size};\n")
endforeach()
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
