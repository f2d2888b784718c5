// keyhook.S - keyfeed's hook on INT 16h, which the viewer's tests read
// the screens through.
//
// Every key read (functions 00h and 10h) first appends the screen as it
// stands to SCREENS.BIN: the 80x25 cells of the active page, then the
// cursor's column and row, 4002 bytes; the read then goes on to the BIOS.
// When the buffer is empty at a read or a question (01h, 11h), Esc is put
// in it through function 05h, so a program that asks for more keys than
// the test gave ends instead of waiting for ever.
        .code16
        .section .text.keyhook, "ax"
        .globl keyhook, keyhook_old
        .set BDA, 0x40
        .set KEY_HEAD, 0x1A
        .set KEY_TAIL, 0x1C
        .set PAGE_START, 0x4E
        .set CURSORS, 0x50
        .set ACTIVE_PAGE, 0x62
        .set TEXT_SEG, 0xB800
        .set PAGE_BYTES, 4000
        .set ESC_KEY, 0x011B
keyhook:
        cmpb    $0x00, %ah
        je      read
        cmpb    $0x10, %ah
        je      read
        cmpb    $0x01, %ah
        je      ask
        cmpb    $0x11, %ah
        je      ask
        ljmp    *%cs:keyhook_old
ask:    call    never_empty
        ljmp    *%cs:keyhook_old
read:   call    never_empty
        call    snapshot
        ljmp    *%cs:keyhook_old

never_empty:
        pusha
        push    %ds
        movw    $BDA, %bx
        movw    %bx, %ds
        movw    KEY_HEAD, %bx
        cmpw    KEY_TAIL, %bx
        jne     1f
        movb    $0x05, %ah
        movw    $ESC_KEY, %cx
        pushf
        lcall   *%cs:keyhook_old
1:      pop     %ds
        popa
        ret

snapshot:
        pusha
        push    %ds
        push    %es
        push    %cs
        pop     %ds
        movw    $0x3D01, %ax            // open for writing
        movw    $screens, %dx
        int     $0x21
        jnc     1f
        movb    $0x3C, %ah              // or create
        xorw    %cx, %cx
        int     $0x21
        jc      9f
1:      movw    %ax, %bx
        movw    $0x4202, %ax            // to the end
        xorw    %cx, %cx
        xorw    %dx, %dx
        int     $0x21
        movw    $BDA, %ax
        movw    %ax, %es
        movzbw  %es:ACTIVE_PAGE, %si
        shlw    $1, %si
        movw    %es:CURSORS(%si), %ax
        movw    %ax, %cs:cursor
        movw    %es:PAGE_START, %dx
        movw    $TEXT_SEG, %ax
        movw    %ax, %ds
        movw    $PAGE_BYTES, %cx
        movb    $0x40, %ah
        int     $0x21
        push    %cs
        pop     %ds
        movw    $cursor, %dx
        movw    $2, %cx
        movb    $0x40, %ah
        int     $0x21
        movb    $0x3E, %ah
        int     $0x21
9:      pop     %es
        pop     %ds
        popa
        ret

keyhook_old:
        .word   0, 0
cursor: .word   0
screens:
        .asciz  "SCREENS.BIN"

        .section .note.GNU-stack, "", @progbits
