"""The JSON Schema keywords that webapi/openrpc.json uses, checked with Python's standard library.

A keyword outside that subset is refused rather than passed over, so that a document that grows
one cannot be taken as checked. Stricter than JSON Schema, an object's member that its "properties"
do not name is a problem too: the document names every member that an engine answers with."""

import json
import re

# Keywords that say something to a reader and nothing about a value.
ANNOTATIONS = {"description", "title", "summary", "name"}
TYPES = {
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "boolean": lambda v: isinstance(v, bool),
    "null": lambda v: v is None,
    "array": lambda v: isinstance(v, list),
    "object": lambda v: isinstance(v, dict),
}


class Document:
    def __init__(self, path):
        with open(path) as file:
            self.document = json.load(file)

    def method(self, name):
        return next(m for m in self.document["methods"] if m["name"].endswith("." + name))

    def resolve(self, node):
        reference = node.get("$ref") if isinstance(node, dict) else None
        if reference is None:
            return node
        prefix = "#/"
        if not reference.startswith(prefix):
            raise ValueError(f"not a reference into the document: {reference}")
        target = self.document
        for part in reference[len(prefix):].split("/"):
            target = target[part]
        return target

    def result_schema(self, method):
        return self.resolve(self.method(method)["result"])["schema"]

    def error_codes(self, method):
        return {self.resolve(error)["code"] for error in self.method(method)["errors"]}

    def problems(self, value, schema, where="$"):
        """What is wrong with `value` under `schema`, one line each; empty when it conforms."""
        schema = self.resolve(schema)
        found = []
        for keyword, rule in schema.items():
            check = getattr(self, "_" + keyword, None)
            if keyword in ANNOTATIONS:
                continue
            if check is None:
                raise ValueError(f"{where}: keyword {keyword} is not one this checker knows")
            found += check(value, rule, where)
        return found

    def _type(self, value, rule, where):
        names = rule if isinstance(rule, list) else [rule]
        if any(TYPES[name](value) for name in names):
            return []
        return [f"{where}: {json.dumps(value)} is not of type {rule}"]

    def _enum(self, value, rule, where):
        return [] if any(same(value, item) for item in rule) else [
            f"{where}: {json.dumps(value)} is none of {rule}"]

    def _const(self, value, rule, where):
        return [] if same(value, rule) else [f"{where}: {json.dumps(value)} is not {rule}"]

    def _pattern(self, value, rule, where):
        if not isinstance(value, str) or re.search(rule, value):
            return []
        return [f"{where}: {json.dumps(value)} does not match {rule}"]

    def _minimum(self, value, rule, where):
        return [f"{where}: {value} is below {rule}"] if TYPES["number"](value) and value < rule else []

    def _maximum(self, value, rule, where):
        return [f"{where}: {value} is above {rule}"] if TYPES["number"](value) and value > rule else []

    def _required(self, value, rule, where):
        if not isinstance(value, dict):
            return []
        return [f"{where}: {name} is missing" for name in rule if name not in value]

    def _properties(self, value, rule, where):
        if not isinstance(value, dict):
            return []
        found = [f"{where}: {name} is not a member the document knows"
                 for name in value if name not in rule]
        for name, schema in rule.items():
            if name in value:
                found += self.problems(value[name], schema, f"{where}.{name}")
        return found

    def _items(self, value, rule, where):
        if not isinstance(value, list):
            return []
        return [p for i, item in enumerate(value) for p in self.problems(item, rule, f"{where}[{i}]")]

    def _anyOf(self, value, rule, where):
        tries = [self.problems(value, schema, where) for schema in rule]
        if any(not found for found in tries):
            return []
        # The choice it comes nearest to says most.
        return [f"{where}: fits none of anyOf, nearest: " + "; ".join(min(tries, key=len))]


def same(value, other):
    """JSON's equality: true is not 1."""
    return type(value) is type(other) and value == other
