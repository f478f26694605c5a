# Sourced by the end-to-end tests of the Linux and the Windows program: the calls the card
# must see, in order, for each step of the typical use both drive the same way (lock 300
# with Enter, port C input and OK, bit 0 of A and bit 7 of B, the Auto Test, stop,
# unlock), on the recording driver, whose port C reads 0F while it is an input.
calls_lock=""
calls_ok=$'out 0x303 137\nout 0x300 0\nout 0x301 0' # the control word, then the LEDs again
calls_bits=$'out 0x300 1\nout 0x301 128'
calls_reset=$'out 0x300 0\nout 0x301 0\nin 0x302 15'
# The Auto Test's ticks 1..N, counting on A and B and reading C, then the stop's reset.
calls_auto_test() {
    local k wanted=""
    for k in $(seq 1 "$1"); do wanted+="out 0x300 $k"$'\n'"out 0x301 $k"$'\n'"in 0x302 15"$'\n'; done
    printf '%s' "$wanted$calls_reset"
}
