def greet(name):
    return "Hello, " + shout(name)


def shout(text):
    return text.upper()


def unused():
    return 42


def _whisper(text):
    return text.lower()
