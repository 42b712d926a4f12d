"""The leak check that the suite shares: growth that settles is no leak, growth that goes on is."""
import sys

import pytest

from leakcheck import assert_no_leak


def test_a_cache_that_fills_over_hundreds_of_calls_is_no_leak():
    cache = []

    def filling():  # one more block for each of the first 600 calls, as a library's cache may grow
        if len(cache) < 600:
            cache.append(object())

    assert_no_leak(filling, per_round=50)


@pytest.mark.skipif(sys.getallocatedblocks() == 0, reason="the allocator in use counts no blocks")
@pytest.mark.parametrize("per_call", [1, 5])
def test_growth_on_every_call_is_a_leak(per_call):
    kept = []
    with pytest.raises(AssertionError, match="memory grows every round"):
        assert_no_leak(lambda: kept.extend(object() for _ in range(per_call)), per_round=50)
