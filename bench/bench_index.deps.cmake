target_link_libraries(${name} PRIVATE quen_index quen_vault quen_records quen_base)
