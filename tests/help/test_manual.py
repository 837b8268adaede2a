"""Checks of the user manual: valid, self-contained HTML in every language, the same
sections in each, the program messages it quotes still those the programs show, and
the copies the build puts beside the executables."""
import ast
import filecmp
import glob
import os
import re
import subprocess
from html.parser import HTMLParser

import pytest

SOURCE_DIR = os.environ.get("REGSIM_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "../.."))
BIN_DIR = os.environ.get("REGSIM_BIN_DIR", os.path.join(SOURCE_DIR, "build/bin"))
HELP_DIR = os.path.join(SOURCE_DIR, "help")
# Language code of each manual (the translation of "ENG") and the HTML language.
MANUALS = {"ENG": "en", "DEU": "de"}


def manual_path(code):
    return os.path.join(HELP_DIR, f"regsim_{code}.html")


class ManualParser(HTMLParser):
    """Collects what the checks look at: ids, links, resources and the program messages
    quoted (elements of class "msg")."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.lang = None
        self.ids = []
        self.links = []
        self.resources = []
        self.scripts = 0
        self.messages = []
        self._message = None
        self._message_tag = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "html":
            self.lang = attrs.get("lang")
        if "id" in attrs:
            self.ids.append(attrs["id"])
        if tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])
        if tag == "script":
            self.scripts += 1
        for name in ("src", "srcset", "data", "poster"):
            if name in attrs:
                self.resources.append(attrs[name])
        if tag == "link":
            self.resources.append(attrs.get("href", ""))
        if "msg" in (attrs.get("class") or "").split():
            self._message, self._message_tag = "", tag

    def handle_endtag(self, tag):
        if tag == self._message_tag:
            self.messages.append(" ".join(self._message.split()))
            self._message, self._message_tag = None, None

    def handle_data(self, data):
        if self._message is not None:
            self._message += data


def parse(code):
    with open(manual_path(code), encoding="utf-8") as f:
        text = f.read()
    parser = ManualParser()
    parser.feed(text)
    parser.close()
    return parser, text


def catalogue_entries(which):
    """The msgid or msgstr texts of every catalogue (single or continued lines)."""
    entries = []
    for po in glob.glob(os.path.join(SOURCE_DIR, "po/*/*.po")):
        current, key = None, None
        with open(po, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                match = re.match(r'^(msgid|msgstr) (".*")$', line)
                if match:
                    if key == which and current:
                        entries.append(current)
                    key, current = match.group(1), ast.literal_eval(match.group(2))
                elif line.startswith('"') and key:
                    current += ast.literal_eval(line)
                else:
                    if key == which and current:
                        entries.append(current)
                    key, current = None, None
        if key == which and current:
            entries.append(current)
    return entries


PLACEHOLDER = r"%(?:z|l{1,2})?[dus]"


def message_pattern(text):
    """A catalogue text as a pattern: each printf placeholder stands for any filled-in value."""
    parts = re.split(PLACEHOLDER, text)
    return re.compile("^" + ".+".join(re.escape(part) for part in parts) + "$")


@pytest.mark.parametrize("code", MANUALS)
def test_tidy_finds_nothing(code):
    result = subprocess.run(["tidy", "-e", "-q", manual_path(code)], capture_output=True, text=True, timeout=60)
    assert (result.returncode, result.stderr + result.stdout) == (0, "")


@pytest.mark.parametrize("code,lang", MANUALS.items())
def test_self_contained_with_working_anchors(code, lang):
    parser, text = parse(code)
    assert parser.lang == lang
    assert '<meta charset="utf-8">' in text
    assert parser.scripts == 0
    assert parser.resources == []
    assert sorted(set(parser.ids)) == sorted(parser.ids), "an id is used twice"
    external = [link for link in parser.links if not link.startswith("#")]
    assert external == []
    broken = [link for link in parser.links if link[1:] not in parser.ids]
    assert broken == []


def test_every_language_has_the_same_sections():
    ids = {code: parse(code)[0].ids for code in MANUALS}
    first = next(iter(ids.values()))
    for code, found in ids.items():
        assert found == first, f"regsim_{code}.html differs in its sections"


@pytest.mark.parametrize("code,which", [("ENG", "msgid"), ("DEU", "msgstr")])
def test_quoted_messages_are_those_the_programs_show(code, which):
    # Texts made of placeholders and punctuation alone (titles like "%s - %s") match anything.
    texts = [t for t in catalogue_entries(which) if re.search("[A-Za-z]", re.sub(PLACEHOLDER, "", t))]
    patterns = [message_pattern(text) for text in texts]
    messages = parse(code)[0].messages
    assert messages, "the manual quotes no program message"
    unknown = [m for m in messages if not any(p.match(m) for p in patterns)]
    assert unknown == []


@pytest.mark.parametrize("code", MANUALS)
def test_build_puts_the_manual_beside_the_programs(code):
    copy = os.path.join(BIN_DIR, os.path.basename(manual_path(code)))
    assert os.path.isfile(copy)
    assert filecmp.cmp(copy, manual_path(code), shallow=False)
