#!/usr/bin/python3
"""Conformance walk of a Redfish service.

Reads every "@odata.id" (without "#") reachable from /redfish/v1 once (not
following "OriginOfCondition", which may name a resource gone since), and
checks each answer: status 200 with a JSON body, an "Id" equal to the last
segment of its URI (the service root aside), and the body valid against the
DMTF JSON schema of its "@odata.type" (Ns.vX_Y_Z.json, for collections
Ns.json, definition Type), taken from a local copy of DMTF's schemas;
references to schema files that are not there pass, and nothing is fetched
from the network. An object inside a body that names a type of its own
(a member of an array, an embedded record) is checked against that type's
schema too, so that it holds no property its version lacks. The namespace
of every "@odata.type" met must be named by the service's $metadata
document (an included namespace or a schema of its own). OEM types are
listed as unchecked. Known gaps (below) are listed but do not fail the walk.

Usage: redfish_walk.py [--schemas DIR] [URL]
  URL      the service ("http://127.0.0.1:4789"; a trailing /redfish/v1 is
           allowed), default http://127.0.0.1:4789
  DIR      the folder holding json-schema/ (default: ../shared/redfish
           beside the project root)
Exit status: 0 passed, 1 failed, 77 skipped (no schemas).
"""
import argparse
import collections
import fnmatch
import json
import os
import sys
import urllib.error
import urllib.request
import xml.etree.ElementTree as ElementTree

import jsonschema

SKIPPED = 77
DMTF_PREFIX = "http://redfish.dmtf.org/schemas/"
OEM_PREFIXES = ("Quenda",)

# Known gaps: (resource, schema rule, text in the error, the work that closes
# it). The resource is a shell pattern of paths, optionally followed by "#"
# and the property the error is about.
GAPS = [
    # The controller's entries list every entry code they carry, where
    # LogEntry.v1_1_0 has room for one.
    ("/redfish/v1/Managers/*/LogServices/*/Entries/*#EntryCode", "anyOf",
     "is not valid under any of the given schemas", "a LogEntry version with a list of entry codes"),
]


def gap_matches(gap, path, error):
    pattern, _, prop = gap[0].partition("#")
    if not fnmatch.fnmatchcase(path, pattern):
        return False
    if prop and (not error.absolute_path or error.absolute_path[0] != prop):
        return False
    return gap[1] == error.validator and gap[2] in error.message


class Anything(dict):
    """The schema of a file that is not there: any fragment of it accepts
    anything. It holds no keyword (not even "$schema", which the validator
    looks up as a text), so it is the empty schema."""

    def __getitem__(self, key):
        return Anything()


def load_local(folder, uri):
    """The local copy of a DMTF schema URI, or Anything."""
    name = uri.split("#")[0].rsplit("/", 1)[-1]
    path = os.path.join(folder, name)
    if not uri.startswith(DMTF_PREFIX) or not os.path.isfile(path):
        return Anything()
    with open(path, encoding="utf-8") as f:
        return json.load(f)


# Headers sent with every request ("--header"), e.g. a session token.
EXTRA_HEADERS = {}


def fetch(url, accept="application/json"):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    request = urllib.request.Request(url, headers={"Accept": accept, **EXTRA_HEADERS})
    try:
        with opener.open(request, timeout=30) as answer:
            return answer.status, answer.headers.get("Content-Type", ""), answer.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers.get("Content-Type", ""), e.read()


def odata_ids(value):
    if isinstance(value, dict):
        for key, member in value.items():
            if key == "@odata.id" and isinstance(member, str):
                yield member
            elif key == "OriginOfCondition":
                # What a log entry or event was about may be gone since.
                continue
            else:
                yield from odata_ids(member)
    elif isinstance(value, list):
        for member in value:
            yield from odata_ids(member)


def definition_ref(schema, uri, type_name):
    """The reference to the object form of a definition (not its idRef form)."""
    definition = schema.get("definitions", {}).get(type_name)
    if definition is None:
        return None
    for i, branch in enumerate(definition.get("anyOf", [])):
        if "properties" in branch:
            return "%s#/definitions/%s/anyOf/%d" % (uri, type_name, i)
    return "%s#/definitions/%s" % (uri, type_name)


def typed_objects(value, where=""):
    """(where, object) for every object below the top that names its own
    "@odata.type"."""
    if isinstance(value, dict):
        for key, member in value.items():
            inner = where + "/" + key
            if isinstance(member, dict) and isinstance(member.get("@odata.type"), str):
                yield inner, member
            yield from typed_objects(member, inner)
    elif isinstance(value, list):
        for i, member in enumerate(value):
            inner = "%s/%d" % (where, i)
            if isinstance(member, dict) and isinstance(member.get("@odata.type"), str):
                yield inner, member
            yield from typed_objects(member, inner)


def metadata_namespaces(base):
    """The namespaces the service's $metadata names (included or defined),
    or None when it cannot be read."""
    status, _, raw = fetch(base + "/redfish/v1/$metadata", "application/xml")
    if status != 200:
        return None
    try:
        root = ElementTree.fromstring(raw)
    except ElementTree.ParseError:
        return None
    names = set()
    for element in root.iter():
        tag = element.tag.rsplit("}", 1)[-1]
        if tag in ("Include", "Schema") and element.get("Namespace"):
            names.add(element.get("Namespace"))
    return names


def check(path, body, folder, report, top=True):
    odata_type = body.get("@odata.type")
    if not isinstance(odata_type, str) or "." not in odata_type:
        report.fail(path, "no @odata.type")
        return
    namespace, type_name = odata_type.lstrip("#").rsplit(".", 1)
    report.types.setdefault(namespace, "%s (%s)" % (path, odata_type))
    if top:
        for where, member in typed_objects(body):
            check(path + "#" + where, member, folder, report, top=False)
    if namespace.startswith(OEM_PREFIXES):
        if top:
            report.unchecked.append("%s (%s)" % (path, odata_type))
        return
    file_name = namespace + ".json"
    file_path = os.path.join(folder, file_name)
    if not os.path.isfile(file_path):
        report.fail(path, "no schema file %s for %s" % (file_name, odata_type))
        return
    with open(file_path, encoding="utf-8") as f:
        schema = json.load(f)
    uri = schema.get("$id", DMTF_PREFIX + "v1/" + file_name)
    ref = definition_ref(schema, uri, type_name)
    if ref is None:
        report.fail(path, "%s has no definition %s" % (file_name, type_name))
        return
    resolver = jsonschema.RefResolver(
        uri, schema, store={uri: schema},
        handlers={"http": lambda u: load_local(folder, u), "https": lambda u: load_local(folder, u)})
    validator = jsonschema.Draft7Validator({"$ref": ref}, resolver=resolver)
    errors = 0
    for error in validator.iter_errors(body):
        gap = next((g for g in GAPS if gap_matches(g, path, error)), None)
        if gap:
            report.gaps_seen.add(gap)
            continue
        where = "/".join(str(p) for p in error.absolute_path) or "(body)"
        report.fail(path, "%s: %s (%s)" % (where, error.message, file_name))
        errors += 1
    if errors == 0:
        report.lines.append("ok   %s  %s" % (path, file_name))


class Report:
    def __init__(self):
        self.lines, self.failures, self.unchecked = [], [], []
        self.gaps_seen = set()
        self.count = 0
        # Every namespace met, with where it was first met.
        self.types = {}

    def fail(self, path, text):
        self.failures.append("%s: %s" % (path, text))


def walk(base, folder):
    report = Report()
    queue = collections.deque(["/redfish/v1"])
    seen = {"/redfish/v1"}
    while queue:
        path = queue.popleft()
        status, content_type, raw = fetch(base + path)
        if status != 200:
            report.fail(path, "status %d" % status)
            continue
        if not content_type.startswith("application/json"):
            report.fail(path, "Content-Type %s" % content_type)
            continue
        try:
            body = json.loads(raw)
        except ValueError as e:
            report.fail(path, "not JSON: %s" % e)
            continue
        for link in odata_ids(body):
            target = link.rstrip("/") or link
            if "#" in link or target in seen:
                continue
            seen.add(target)
            queue.append(target)
        if path != "/redfish/v1" and "Id" in body and body["Id"] != path.rsplit("/", 1)[-1]:
            report.fail(path, "Id %r is not the URI's last segment" % body["Id"])
        check(path, body, folder, report)
    report.count = len(seen)
    named = metadata_namespaces(base)
    if named is None:
        report.fail("/redfish/v1/$metadata", "not a readable XML document")
    else:
        for namespace, first in sorted(report.types.items()):
            if namespace not in named:
                report.fail(first, "namespace %s is not in $metadata" % namespace)
    return report


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    project = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description="Conformance walk of a Redfish service.")
    parser.add_argument("--schemas", default="../shared/redfish",
                        help="folder of the DMTF schemas (relative: from the project root)")
    parser.add_argument("--header", action="append", default=[],
                        help="'Name: value' sent with every request (repeatable)")
    parser.add_argument("url", nargs="?", default="http://127.0.0.1:4789")
    args = parser.parse_args()
    for header in args.header:
        name, _, value = header.partition(":")
        EXTRA_HEADERS[name.strip()] = value.strip()
    folder = os.path.join(project, args.schemas, "json-schema")
    if not os.path.isdir(folder):
        print("DMTF schemas not found at %s: conformance walk skipped" % args.schemas)
        return SKIPPED
    base = args.url.rstrip("/")
    if base.endswith("/redfish/v1"):
        base = base[: -len("/redfish/v1")]
    report = walk(base, folder)
    for line in report.lines:
        print(line)
    for item in report.unchecked:
        print("unchecked OEM type: %s" % item)
    for gap in GAPS:
        if gap in report.gaps_seen:
            state = "gap"
        elif "*" in gap[0]:
            state = "gap not met in this walk"
        else:
            state = "gap closed (remove it from GAPS)"
        print("%s: %s, rule %s %s, until %s" % (state, gap[0], gap[1], gap[2], gap[3]))
    for failure in report.failures:
        print("FAIL %s" % failure)
    print("%d resources, %d failures" % (report.count, len(report.failures)))
    return 1 if report.failures else 0


if __name__ == "__main__":
    sys.exit(main())
