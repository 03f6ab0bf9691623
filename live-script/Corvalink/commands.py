# The command table: command name → handler(song, params) → result. Each family module lists
# its own commands; a name listed twice is a programming error caught at load.
from . import arrangement, arrangement_clips, automation, browser, clips, devices, session, tracks

_FAMILIES = (session, tracks, clips, devices, browser, automation, arrangement, arrangement_clips)
# Commands that never change the set, and the two that walk the undo history itself.
_NOT_UNDO_STEPS = frozenset(("undo", "redo"))


def is_undo_step(name):
    """Whether the command's changes are bracketed as one step of Live's undo history."""
    return not name.startswith("get_") and name not in _NOT_UNDO_STEPS


def command_table():
    table = {}
    for family in _FAMILIES:
        for name, handler in family.COMMANDS.items():
            if name in table:
                raise ValueError("Command registered twice: " + name)
            table[name] = handler
    return table
