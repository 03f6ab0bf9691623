# Corvalink's control script for Ableton Live: Live loads this package from its Remote Scripts
# folder and calls create_instance when the surface is chosen in its preferences. The script
# answers the bridge's JSON commands on 127.0.0.1:9877 by acting on the Live set, once the bridge
# has proved it holds the secret it keeps beside its PIN, and pushes what changes in the set to
# the bridge as UDP datagrams on 127.0.0.1:9879.


def create_instance(c_instance):
    from .surface import CorvalinkSurface

    return CorvalinkSurface(c_instance)
