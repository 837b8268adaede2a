#include "common/serial/SerialPortModes.h"

namespace {

tcflag_t DataBitsFlag(TDataBits Bits)
{
    switch (Bits) {
    case TDataBits::Db5:
        return CS5;
    case TDataBits::Db6:
        return CS6;
    case TDataBits::Db7:
        return CS7;
    case TDataBits::Db8:
        break;
    }
    return CS8;
}

tcflag_t ParityFlags(TParity Parity)
{
    switch (Parity) {
    case TParity::None:
        break;
    case TParity::Odd:
        return PARENB | PARODD;
    case TParity::Even:
        return PARENB;
    case TParity::Mark:
        // CMSPAR makes the parity bit constant: 1 with PARODD, 0 without.
        return PARENB | CMSPAR | PARODD;
    case TParity::Space:
        return PARENB | CMSPAR;
    }
    return 0;
}

} // namespace

void SetLineModes(termios& Modes, const TComSettings& Settings)
{
    // Control modes.
    Modes.c_cflag |= CREAD; // enable the receiver
    Modes.c_cflag |= CLOCAL; // ignore modem status lines: no wait for carrier, no hang-up on its loss
    Modes.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    Modes.c_cflag |= DataBitsFlag(Settings.DataBits);
    // 1.5 stop bits have no flag of their own: CSTOPB gives 1.5 with 5 data bits on
    // 8250-type UARTs and 2 otherwise, the nearest a device can do.
    if (Settings.StopBits != TStopBits::Sb1)
        Modes.c_cflag |= CSTOPB;
    Modes.c_cflag |= ParityFlags(Settings.Parity);
    // Linux couples the two: RTS handshake and CTS-controlled output are one flag.
    if (Settings.RtsControl == TRtsControl::Handshake || Settings.OutCtsFlow)
        Modes.c_cflag |= CRTSCTS;

    // Input modes: bytes arrive exactly as sent.
    Modes.c_iflag &= ~INPCK; // no parity checking
    Modes.c_iflag &= ~(IGNPAR | PARMRK); // no dropping or marking of bytes with errors
    Modes.c_iflag &= ~ISTRIP; // keep the eighth bit
    Modes.c_iflag &= ~(IGNBRK | BRKINT); // a break reads as a null byte, and nulls are kept
    Modes.c_iflag &= ~(INLCR | IGNCR | ICRNL | IUCLC); // no CR/NL or case translation
    Modes.c_iflag &= ~(IXANY | IMAXBEL); // only XON restarts output; no bell on a full queue
    Modes.c_iflag &= ~(IXON | IXOFF);
    if (Settings.XonXoffOut)
        Modes.c_iflag |= IXON; // XOFF/XON from the peer pause and resume our output
    if (Settings.XonXoffIn)
        Modes.c_iflag |= IXOFF; // we send XOFF/XON as our input queue fills and drains

    // Output modes: no post-processing, bytes leave as written.
    Modes.c_oflag &= ~OPOST;

    // Local modes: raw, not line by line.
    Modes.c_lflag &= ~ICANON; // no line editing
    Modes.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL); // no echo
    Modes.c_lflag &= ~ISIG; // no signal characters
    Modes.c_lflag &= ~IEXTEN; // no implementation-defined input processing

    // Control characters.
    Modes.c_cc[VSTART] = XonChar;
    Modes.c_cc[VSTOP] = XoffChar;
    Modes.c_cc[VMIN] = 0; // a read never waits: waiting is done by poll
    Modes.c_cc[VTIME] = 0;
}
