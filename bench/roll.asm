; A real-mode program for the window benchmark to hold KEGLARIX against in
; DOSBox: a game's main loop at its plainest. CGA mode 4 (320 x 200, four
; colours); at each vertical retrace a ball is rubbed out and drawn a step on
; across the screen, and the keyboard is polled; a key ends the program.
;   nasm -f bin -o ROLL.COM roll.asm
        org 100h
row     equ 50 * 80                     ; even line 100, in the first bank

start:  mov ax, 0004h                   ; CGA 320 x 200, four colours
        int 10h
        mov ax, 0B800h
        mov es, ax
        mov bx, row

frame:  mov dx, 03DAh                   ; wait for the next vertical retrace
.out:   in al, dx
        test al, 8
        jnz .out
.in:    in al, dx
        test al, 8
        jz .in
        mov byte [es:bx], 0             ; rub the ball out, step, draw it
        inc bx
        cmp bx, row + 80
        jb .draw
        mov bx, row
.draw:  mov byte [es:bx], 0FFh
        mov ah, 01h                     ; a key waiting?
        int 16h
        jz frame
        mov ah, 00h
        int 16h
        mov ax, 0003h                   ; back to the text screen, and out
        int 10h
        mov ax, 4C00h
        int 21h
