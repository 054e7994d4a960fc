"""Which of a script's tests a CTest entry runs (kesto_add_e2e in cmake/KestoTests.cmake), read from the
environment by a script that imports load_tests from here:
- KESTO_ONLY="name ...": only the tests of those method names; KESTO_APART="name ...": all but those
  (the cases that run as an entry of their own). A name that is no test of the script is an error, so
  that a renamed test cannot drop out of both entries.
- KESTO_SHARD=i/n: a long test script run as several CTest tests side by side runs only every n-th of
  its tests (by test id, from the i-th), so that the n shards together run each test exactly once.
Without them, all."""
import os
import unittest


def _cases(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from _cases(item)
        else:
            yield item


def _names(variable):
    return set(os.environ.get(variable, "").split())


def load_tests(loader, tests, pattern):
    shard = os.environ.get("KESTO_SHARD")
    only, apart = _names("KESTO_ONLY"), _names("KESTO_APART")
    if not shard and not only and not apart:
        return tests
    cases = list(_cases(tests))
    unknown = (only | apart) - {case._testMethodName for case in cases}
    if unknown:
        raise ValueError("KESTO_ONLY or KESTO_APART names no test of this script: %s" % " ".join(sorted(unknown)))
    cases = [case for case in cases if (not only or case._testMethodName in only) and case._testMethodName not in apart]
    if not shard:
        return unittest.TestSuite(cases)
    index, count = (int(v) for v in shard.split("/"))
    if not 1 <= index <= count:
        raise ValueError("KESTO_SHARD %r: want i/n with 1 <= i <= n" % shard)
    # Sorted by id, so the cases of a class stay together and its class set-up runs once per shard.
    cases = sorted(cases, key=lambda case: case.id())
    return unittest.TestSuite(cases[index - 1::count])
