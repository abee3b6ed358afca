target_link_libraries(${name} PRIVATE quen_base)
