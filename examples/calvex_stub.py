"""A stand-in for the Calvex executable that the demonstration's worker runs.

It reads the script `input.cvx` (lines of `name = expression` over numbers),
evaluates the lines in order and writes the results to `result.csv`.
"""
import ast
import operator
from pathlib import Path

OPS = {ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul, ast.Div: operator.truediv,
       ast.Pow: operator.pow, ast.USub: operator.neg}


def evaluate(node, names):
    if isinstance(node, ast.Constant) and isinstance(node.value, (int, float)):
        return node.value
    if isinstance(node, ast.Name):
        return names[node.id]
    if isinstance(node, ast.BinOp):
        return OPS[type(node.op)](evaluate(node.left, names), evaluate(node.right, names))
    if isinstance(node, ast.UnaryOp):
        return OPS[type(node.op)](evaluate(node.operand, names))
    raise SystemExit(f"unsupported expression: {ast.dump(node)}")


names = {}
for line in Path("input.cvx").read_text().splitlines():
    if line.strip():
        name, expression = (part.strip() for part in line.split("=", 1))
        names[name] = evaluate(ast.parse(expression, mode="eval").body, names)
Path("result.csv").write_text("".join(f"{k};{v}\n" for k, v in names.items()))
