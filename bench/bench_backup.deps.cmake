target_link_libraries(${name} PRIVATE quen_open_vault quen_backup quen_setup quen_audit quen_vault quen_records quen_base)
