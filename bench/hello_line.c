/* The floor a headless command's start is measured against: a C program that prints one
 * line and ends. */
#include <stdio.h>

int main(void) {
    puts("Card Check at 300 hex: PASS");
    return 0;
}
