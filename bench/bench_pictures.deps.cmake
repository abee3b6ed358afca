target_link_libraries(${name} PRIVATE quen_command_testing quen_open_vault quen_editing quen_vault quen_records quen_base)
