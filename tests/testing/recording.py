"""A stand-in for a runner of ostrel._testing that records what it is handed."""


class Recorder:
    def __init__(self, result="runner result"):
        self.calls = []
        self.result = result

    def __call__(self, *args):
        self.calls.append(args)
        return self.result
