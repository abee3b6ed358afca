target_link_libraries(${name} PRIVATE quen_audit quen_vault quen_codes quen_records quen_base)
