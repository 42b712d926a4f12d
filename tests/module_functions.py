"""Every function that the five modules define, found as an app finds them.

Run as a script, prints one line per function (its qualified name, its
signature and whether it is a generator function): the form of
`function_signatures.txt`.
"""
import importlib
import inspect

MODULES = ["ostrel.external.strux.object", "ostrel.external.strux.strux", "ostrel.external.kelda_xsc.kelda_xsc",
           "ostrel.external.calvex", "ostrel.testing"]


def _members(module_name, cls):
    for name, value in vars(cls).items():
        if isinstance(value, type):
            if value.__module__ == module_name and value.__qualname__.startswith(cls.__qualname__ + "."):
                yield from _members(module_name, value)
            continue
        if isinstance(value, property):
            value = value.fget
        elif isinstance(value, (classmethod, staticmethod)):
            value = value.__func__
        if callable(value) and getattr(value, "__module__", None) == module_name:
            yield value


def _made_by_decorators(factory):
    """The decorator a factory returns when called without arguments, and the wrapper it makes."""
    try:
        decorator = factory()
    except Exception:
        return
    if getattr(decorator, "__module__", None) != factory.__module__:
        return
    yield decorator

    def test():
        pass

    wrapper = decorator(test)
    if wrapper is not test:
        yield wrapper


def functions():
    """(module name, function) for every function of the modules, each once."""
    seen = set()
    for module_name in MODULES:
        module = importlib.import_module(module_name)
        found = []
        for value in vars(module).values():
            if isinstance(value, type) and value.__module__ == module_name:
                found.extend(_members(module_name, value))
            elif callable(value) and getattr(value, "__module__", None) == module_name:
                found.append(value)
                if module_name == "ostrel.testing" and value.__name__.startswith("mock_"):
                    found.extend(_made_by_decorators(value))
        for f in found:
            if id(f) not in seen:
                seen.add(id(f))
                yield module_name, f


def describe(module_name, f):
    """The function's line: a decorator's wrapper may carry the decorated test's names, so its code names it."""
    kind = " (generator)" if inspect.isgeneratorfunction(f) else ""
    return f"{module_name}: {f.__code__.co_qualname}{inspect.signature(f, follow_wrapped=False)}{kind}"


if __name__ == "__main__":
    for module_name, f in functions():
        print(describe(module_name, f))
