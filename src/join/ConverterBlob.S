/* The converter program, carried inside ours as read-only bytes. */
    .section .rodata
    .global pictoweave_converter_start
    .global pictoweave_converter_end
    .balign 16
pictoweave_converter_start:
    .incbin CONVERTER_PATH
pictoweave_converter_end:
    .section .note.GNU-stack,"",@progbits
