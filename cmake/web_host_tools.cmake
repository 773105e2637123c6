# What the web build takes from the Linux one (tools/build-web.sh builds these in the Linux tree and hands them
# to the web tree): the Shift-JIS table and the glyph sheet made by the Linux parts' own conversion and font,
# and the opening music as the Linux parts decode and mix it, for the web player cases.
add_executable(web_text_data tools/web/make_text_data.cpp)
target_link_libraries(web_text_data PRIVATE platform_parts)
add_executable(web_reference_sound tests/web/make_reference_sound.cpp)
target_link_libraries(web_reference_sound PRIVATE platform_parts)
