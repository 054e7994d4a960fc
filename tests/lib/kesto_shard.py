"""A long test script run as several CTest tests side by side: with KESTO_SHARD=i/n in the
environment a script that imports load_tests from here runs only every n-th of its tests (by test
id, from the i-th), so that the n shards together run each test exactly once. Without it, all."""
import os
import unittest


def _cases(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from _cases(item)
        else:
            yield item


def load_tests(loader, tests, pattern):
    shard = os.environ.get("KESTO_SHARD")
    if not shard:
        return tests
    index, count = (int(v) for v in shard.split("/"))
    if not 1 <= index <= count:
        raise ValueError("KESTO_SHARD %r: want i/n with 1 <= i <= n" % shard)
    # Sorted by id, so the cases of a class stay together and its class set-up runs once per shard.
    cases = sorted(_cases(tests), key=lambda case: case.id())
    return unittest.TestSuite(cases[index - 1::count])
