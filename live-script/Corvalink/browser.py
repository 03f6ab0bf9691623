# Browser commands: the category tree, the items under a path, and loading an item onto a track
# or into a drum pad, through Live's browser (Live.Application.get_application().browser).
# Folders can hold thousands of items: every listing and search is bounded (limits.py).
from . import limits, lookups
from .errors import CommandError

# The categories a client names, in the order "all" lists them, and whether their loadable
# items play notes (instruments, kits, samples: they need a MIDI track and can fill a pad),
# are MIDI effects, or are audio effects.
_CATEGORIES = (("instruments", "notes"), ("audio_effects", "audio"), ("midi_effects", "midi"), ("drums", "notes"),
               ("sounds", "notes"), ("samples", "notes"), ("max_for_live", "audio"))
_KIND = dict(_CATEGORIES)


def _browser():
    import Live  # only inside Live (or its stand-in)

    return Live.Application.get_application().browser


def _device_name(name):
    dot = name.rfind(".")
    return name if dot < 0 else name[:dot]


def _category(browser, key):
    """(key, item) of the category named by its key or its shown name, any case; None when none."""
    want = key.lower()
    for k, _ in _CATEGORIES:
        item = getattr(browser, k, None)
        if item is not None and (want == k or want == item.name.lower()):
            return k, item
    return None


class _Budget(object):
    def __init__(self, items):
        self.left = items


def _item_json(item, depth, budget):
    budget.left -= 1
    j = {"name": item.name, "uri": item.uri, "is_folder": item.is_folder, "is_loadable": item.is_loadable,
         "is_device": item.is_device}
    if depth > 0 and item.is_folder:
        children = []
        for i, child in enumerate(item.children):
            if i >= limits.MAX_BROWSER_ITEMS or budget.left <= 0:
                j["children_truncated"] = True
                break
            children.append(_item_json(child, depth - 1, budget))
        j["children"] = children
    return j


def get_browser_tree(song, p):
    key = p.text("category_type", "instruments")
    browser = _browser()
    budget = _Budget(limits.MAX_BROWSER_TREE_ITEMS)
    if key == "all":
        categories = [_item_json(getattr(browser, k), limits.BROWSER_TREE_DEPTH, budget) for k, _ in _CATEGORIES
                      if getattr(browser, k, None) is not None]
    else:
        found = _category(browser, key)
        if found is None:
            raise CommandError("Unknown browser category: " + key)
        categories = [_item_json(found[1], limits.BROWSER_TREE_DEPTH, budget)]
    return {"category_type": key, "categories": categories}


def _child_named(item, name):
    want = name.lower()
    for i, child in enumerate(item.children):
        if i >= limits.MAX_BROWSER_VISITS:
            return None
        if child.name.lower() == want or _device_name(child.name).lower() == want:
            return child
    return None


def get_browser_items_at_path(song, p):
    """"category/child/grandchild", each part matched by name (or name without extension), any case."""
    path = p.text("path", "")
    parts = [part for part in path.split("/") if part]
    found = _category(_browser(), parts[0]) if parts else None
    at = found[1] if found else None
    for part in parts[1:]:
        if at is None:
            break
        at = _child_named(at, part)
    if at is None:
        raise CommandError("Browser path not found: " + path)
    items = []
    j = {"path": path, "name": at.name, "uri": at.uri}
    for i, child in enumerate(at.children):
        if i >= limits.MAX_BROWSER_ITEMS:
            j["items_truncated"] = True
            break
        items.append(_item_json(child, 0, _Budget(1)))
    j["items"] = items
    return j


def _find_uri(item, uri, budget):
    """Depth first, trying first the folders whose URI begins the wanted one (Live's URIs extend
    their folder's), within the visit budget."""
    if budget.left <= 0:
        return None
    budget.left -= 1
    if item.uri == uri:
        return item
    children = sorted(item.children, key=lambda c: not uri.startswith(c.uri))
    for child in children:
        hit = _find_uri(child, uri, budget)
        if hit is not None:
            return hit
    return None


def _loadable_item(p):
    """(item, kind of its category) for "item_uri"; refused unless it is there and loadable."""
    uri = p.text("item_uri", "")
    browser = _browser()
    budget = _Budget(limits.MAX_BROWSER_VISITS)
    for key, kind in _CATEGORIES:
        root = getattr(browser, key, None)
        hit = _find_uri(root, uri, budget) if root is not None and uri else None
        if hit is not None:
            if not hit.is_loadable:
                raise CommandError("Browser item is not loadable: " + hit.name)
            return hit, kind
    raise CommandError("Browser item not found: " + uri)


def load_browser_item(song, p):
    """Live loads onto the selected track: the track is selected for the load, then the
    selection goes back to where it was."""
    index = p.integer("track_index", 0)
    track = lookups.track(song, index)
    item, kind = _loadable_item(p)
    if kind in ("notes", "midi") and not track.has_midi_input:
        raise CommandError("Cannot load %s onto track %d: it is not a MIDI track" % (item.name, index))
    before = list(track.devices)
    view = song.view
    selected = view.selected_track
    view.selected_track = track
    try:
        _browser().load_item(item)
    finally:
        view.selected_track = selected
    devices = track.devices
    at = next((i for i, d in enumerate(devices) if not any(d is b for b in before)), len(devices) - 1)
    return {"loaded": True, "track_index": index, "device_index": at, "name": devices[at].name}


def load_drum_pad(song, p):
    """The pad becomes the browser's hotswap target, so that the load fills it."""
    index = p.integer("track_index", 0)
    rack = lookups.drum_rack(song, index)
    item, kind = _loadable_item(p)
    if kind != "notes":
        raise CommandError("Only instruments and samples can be loaded into a drum pad")
    pad = lookups.drum_pad(rack, p.integer("pad_note", 36))
    browser = _browser()
    browser.hotswap_target = pad
    try:
        browser.load_item(item)
    finally:
        browser.hotswap_target = None
    return {"loaded": True, "track_index": index, "pad_note": pad.note, "name": pad.name}


COMMANDS = {
    "get_browser_tree": get_browser_tree,
    "get_browser_items_at_path": get_browser_items_at_path,
    "load_browser_item": load_browser_item,
    "load_drum_pad": load_drum_pad,
}
