# The command table: command name → handler(song, params) → result. Each family module lists
# its own commands; a name listed twice is a programming error caught at load.
from . import arrangement, clips, devices, session, tracks

_FAMILIES = (session, tracks, clips, devices, arrangement)


def command_table():
    table = {}
    for family in _FAMILIES:
        for name, handler in family.COMMANDS.items():
            if name in table:
                raise ValueError("Command registered twice: " + name)
            table[name] = handler
    return table
