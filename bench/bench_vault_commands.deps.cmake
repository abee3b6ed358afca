target_link_libraries(${name} PRIVATE quen_command_testing quen_open_vault quen_query quen_setup quen_audit quen_vault quen_records quen_base)
