// The system's address types and conversions (sockaddr_in, in6_addr, inet_pton, htons, …): the
// one header that knows where each system declares them.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif
