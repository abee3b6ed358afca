target_link_libraries(${name} PRIVATE quen_open_vault quen_editing quen_query quen_index quen_audit quen_vault quen_records quen_base)
