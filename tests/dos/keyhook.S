// keyhook.S - keyfeed's hook on INT 16h, which the viewer's tests read
// the screens through.
//
// Every key read (functions 00h and 10h) first appends the screen as it
// stands to SCREENS.BIN: the 80x25 cells of the active page, then the
// cursor's column and row, 4002 bytes; the read then goes on to the BIOS.
// When the buffer is empty at a read or a question (01h, 11h), Esc is put
// in it through function 05h, so a program that asks for more keys than
// the test gave ends instead of waiting for ever.
//
// mousehook stands in front of the mouse driver for function 03h while
// clicks are left (keyhook_clicks, at keyhook_click: a word of row and a
// word of column each): once the keys are all read, each is reported as
// the left button down on the cell, then up. Esc waits until they are all
// given.
        .code16
        .section .text.keyhook, "ax"
        .globl keyhook, keyhook_old, mousehook, mousehook_old
        .globl keyhook_clicks, keyhook_click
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
        cmpw    $0, %cs:keyhook_clicks
        jne     1f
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

// INT 33h.
mousehook:
        cmpw    $0x0003, %ax
        jne     8f
        cmpw    $0, %cs:keyhook_clicks
        je      8f
        push    %ds
        push    %si
        push    %ax
        movw    $BDA, %si
        movw    %si, %ds
        movw    KEY_HEAD, %si
        cmpw    KEY_TAIL, %si
        pop     %ax
        jne     7f                      // keys first
        movw    %cs:click_at, %si
        movw    %cs:keyhook_click(%si), %dx
        shlw    $3, %dx                 // 8 per row
        movw    %cs:keyhook_click+2(%si), %cx
        shlw    $3, %cx                 // 8 per column
        xorb    $1, %cs:button
        movzbw  %cs:button, %bx
        jnz     6f
        addw    $4, %cs:click_at        // released: the next click
        decw    %cs:keyhook_clicks
6:      pop     %si
        pop     %ds
        iret
7:      pop     %si
        pop     %ds
8:      ljmp    *%cs:mousehook_old

keyhook_old:
        .word   0, 0
mousehook_old:
        .word   0, 0
keyhook_clicks:
        .word   0
keyhook_click:
        .fill   16, 2, 0                // 8 clicks at most
click_at:
        .word   0
button: .byte   0
cursor: .word   0
screens:
        .asciz  "SCREENS.BIN"

        .section .note.GNU-stack, "", @progbits
