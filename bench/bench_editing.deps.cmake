target_link_libraries(${name} PRIVATE quen_editing quen_settings quen_index quen_audit quen_vault quen_codes quen_records quen_base)
