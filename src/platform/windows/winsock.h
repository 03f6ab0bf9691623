// What the Windows half of platform/ shares about Winsock: its start-up, and sockets held as int.
//
// Sockets are ints above platform/, as on POSIX. A SOCKET is a kernel handle, and Windows keeps
// handles within 32 bits so that 32- and 64-bit processes can share them; one that would not fit
// an int is refused where it is made. Every socket is non-blocking: the waits of a blocking call
// are made by platform/ itself, with the time-outs kept on the socket (SO_RCVTIMEO, SO_SNDTIMEO).
#pragma once

#include <winsock2.h>

namespace corvalink::win {

// WSAStartup once per process, before the first socket is made; true when Winsock is usable.
bool start_winsock();

inline SOCKET to_socket(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

// Takes a new socket: non-blocking, not inherited by child processes, UDP without the resets
// that an ICMP "port unreachable" would otherwise raise on the next receive. -1 (the socket
// closed) for INVALID_SOCKET or a handle beyond an int.
int adopt_socket(SOCKET s, bool udp);

// The socket's time-out `option` (SO_RCVTIMEO or SO_SNDTIMEO) in milliseconds; 0: none.
int socket_timeout_ms(int fd, int option);

}  // namespace corvalink::win
