#!/usr/bin/env python3
"""Reference outputs of the bootstrap's generator, written from the published descriptions of
splitmix64 and xoshiro256** (Blackman and Vigna), independently of the C++ code. Prints the first
outputs of streams 0 and 999 of the seed 20240517 and the first draws in [0, 57) of stream 0, as
tests/stats/test_intervals.cpp checks them."""

M = (1 << 64) - 1
GOLDEN = 0x9E3779B97F4A7C15


def splitmix64_outputs(start, count):
    x, out = start, []
    for _ in range(count):
        x = (x + GOLDEN) & M
        z = x
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
        out.append(z ^ (z >> 31))
    return out


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & M


def xoshiro(seed, stream):
    # Stream k takes outputs 4k+1 .. 4k+4 of splitmix64 started at the seed.
    s = splitmix64_outputs(seed, 4 * stream + 4)[-4:]
    while True:
        result = (rotl((s[1] * 5) & M, 7) * 9) & M
        t = (s[1] << 17) & M
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        yield result


def draws(seed, stream, n, count):
    # 32-bit words, high half of each output first; Lemire's multiply-and-shift with rejection.
    gen, out = xoshiro(seed, stream), []
    threshold = (1 << 32) % n
    def words():
        while True:
            x = next(gen)
            yield x >> 32
            yield x & 0xFFFFFFFF
    w = words()
    while len(out) < count:
        m = next(w) * n
        if (m & 0xFFFFFFFF) >= threshold:
            out.append(m >> 32)
    return out


if __name__ == "__main__":
    for stream in (0, 999):
        g = xoshiro(20240517, stream)
        print(stream, [hex(next(g)) for _ in range(3)])
    print(draws(20240517, 0, 57, 12))
