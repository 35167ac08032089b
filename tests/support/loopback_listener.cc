/*
 * Opens a TCP socket on the loopback interface for a test peer and hands its descriptor to the
 * caller, who must close it.
 */
#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kovtest {

int OpenLoopbackListener(uint16_t *port) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is zero on entry, so bind assigns a free one; getsockname then fills address with the
  // real port.
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
      ::listen(listener, 8) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
    ADD_FAILURE() << "no loopback listener";
    if (listener >= 0) ::close(listener);
    *port = 0;
    return -1;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

}  // namespace kovtest
