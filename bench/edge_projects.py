"""The real projects bench/edge_sample.py samples, per language, each pinned.

registry and spec:
  maven   group:artifact:version           the sources jar, through `mvn dependency:copy`
  npm     name@version                     the tarball, through `npm pack`
  pypi    name==version                    the source distribution, through `pip download`
  crates  name@version                     the .crate from static.crates.io
  go      module@version                   through `go mod download` (checked by the checksum
                                           database, so no sha256 here)
  debian  "package package ..."            binary packages through `apt-get download`
                                           (checked by apt, so no sha256 here)
  debsrc  package=version                  a source package's upstream tarball, through
                                           `apt-get source --download-only` (a deb-src line
                                           in apt's sources is needed)
subdir: the folder of the unpacked tree to analyse, when not the whole of it.

`round` says which round chose the project; a project an earlier round measured or mended on
is no measure of whether a mend carries over. `held_out` marks the one project per language kept
closed until a round's mends are done: nobody reads its edges before then.
"""
from dataclasses import dataclass


@dataclass(frozen=True)
class Project:
    name: str
    registry: str
    spec: str
    sha256: str | None = None
    subdir: str | None = None
    round: str = ""
    held_out: bool = False


EARLIER = "earlier rounds"
DYNAMIC = "ruby, php and swift round"
TSJS2 = "typescript and javascript chains"
PYTHON = "python scopes and speed round"
DYNAMIC2 = "ruby argument counts, swift argument types"
JVM_EDGES = "jvm edges"  # Java, Kotlin and Scala receivers of declared types
JVM_OVERLOADS = "jvm overloads"  # Java, Kotlin and Scala argument counts and types, nested names
# Rust and C++ receiver types, overloads and C++ names.
ROUND = "rust-cpp receivers"
DYNAMIC3 = "ruby accessors, swift static calls and argument types"
CPP_OVERLOADS = "c++ overloads and rust trait impls"  # argument counts and types of C++ calls, From impls

PROJECTS = {
    "java": [
        Project("commons-lang3", "maven", "org.apache.commons:commons-lang3:3.14.0",
                "ab3b86afb898f1026dbe43aaf71e9c1d719ec52d6e41887b362d86777c299b6f", round=EARLIER),
        Project("commons-text", "maven", "org.apache.commons:commons-text:1.11.0",
                "6007de720fc51d7d110cdafe1419c9b1bc28c3e86b337bbae8f1860bf86cc609", round=EARLIER),
        Project("jackson-core", "maven", "com.fasterxml.jackson.core:jackson-core:2.17.2",
                "abd7bfe1f3ae15c6e56409555954a10424e5bfc0ac3119449647347bded0032b", round=JVM_EDGES),
        Project("gson", "maven", "com.google.code.gson:gson:2.11.0",
                "49a853f71bc874ee1898a4ad5009b57d0c536e5a998b3890253ffbf4b7276ad3", round=JVM_EDGES),
        # Held out in the round that chose it; its edges were read after that round's mends,
        # so it is one to mend against now.
        Project("jsoup", "maven", "org.jsoup:jsoup:1.18.1",
                "e145c1a259fe76a3570ea2d2e8e779367f4e5eb1ca86295990a5dfabe87e4d0e", round=JVM_EDGES),
        Project("snakeyaml", "maven", "org.yaml:snakeyaml:2.2",
                "8f7cf911cf63db55fd980a926d155bd846317737351a2f48ef1c1088c414538a", round=JVM_OVERLOADS,
                held_out=True),
    ],

    "kotlin": [
        Project("okio-jvm", "maven", "com.squareup.okio:okio-jvm:3.9.0",
                "b8ab886c9ed94b6d22fe177efab23f66b2fe0cbcfbf9902d226667038410e0b1", round=EARLIER),
        Project("kotlinx-coroutines-core", "maven", "org.jetbrains.kotlinx:kotlinx-coroutines-core-jvm:1.8.1",
                "737e71610738eb308ae4caa9d352c963df7c25efed7ca176de3a35a2141bed92", round=JVM_EDGES),
        Project("okhttp", "maven", "com.squareup.okhttp3:okhttp:4.12.0",
                "d91a769a4140e542cddbac4e67fcf279299614e8bfd53bd23b85e60c2861341c", round=JVM_EDGES),
        # Held out in the round that chose it; its edges were read after that round's mends,
        # so it is one to mend against now.
        Project("kotlinx-serialization-core", "maven", "org.jetbrains.kotlinx:kotlinx-serialization-core-jvm:1.7.3",
                "d084ce9bf130919d4b899db09896531440d1e330919187c7932d7fe0fa5257b8", round=JVM_EDGES),
        Project("kotlinpoet", "maven", "com.squareup:kotlinpoet-jvm:1.18.1",
                "44dffa4e964caadd58db19c8e9cc2c1cddf016eaa5d14722dee0721c1b2c97cd", round=JVM_OVERLOADS,
                held_out=True),
    ],

    "javascript": [
        Project("express", "npm", "express@4.19.2",
                "1b18c90e7e9fc4cb3e4dfe6b5f11c21b85509162e88ca5c6b63b9c6b5ca085bf", round=EARLIER),
        Project("body-parser", "npm", "body-parser@1.20.2",
                "56ec7e456b9e7089490b946059299016ba9991571d8a4605b0fbbf72dbabdca9", round=EARLIER),
        Project("commander", "npm", "commander@12.0.0",
                "e19a54b43aace9fc5dd38eb9550dc69375359ae1ded32be61642730f21928787", round=EARLIER),
        Project("axios", "npm", "axios@1.7.7",
                "5f2dde3882446ea1cb5094dd7db99b4ed7cf09f0c96be646a8d30959b0923bec", subdir="package/lib",
                round="typescript and javascript receivers"),
        Project("ws", "npm", "ws@8.18.0",
                "a08221f2851472c944ca0178d89a9888c7f43fbd9998afc8a7ec6fe417c4ca20",
                round="typescript and javascript receivers"),
        # Held out in the round that chose it; its edges were read after that round's mends,
        # so it is one to mend against now.
        Project("knex", "npm", "knex@3.1.0",
                "2bc4381e4c1d47673b30c2ed464e538bfd1976be1238bfb0085ae601e16157eb",
                round="typescript and javascript receivers"),
        Project("objection", "npm", "objection@3.1.5",
                "7e7f494fb730084de1c76f6d92c06c6335f8b8fb0dcbaacdae949d790a5c6a36", subdir="package/lib",
                round=TSJS2, held_out=True),
    ],

    "typescript": [
        Project("query-core", "npm", "@tanstack/query-core@5.59.0",
                "2586579316ffc0957be3c4c33e2f9dfa7732b55c15013b7139244d2ab60d27fc", subdir="package/src",
                round="typescript and javascript receivers"),
        Project("redux-toolkit", "npm", "@reduxjs/toolkit@2.2.7",
                "f2517c466b50424b661a27e48039f15db7783e5822f46b5c7d39f20104ac67a9", subdir="package/src",
                round="typescript and javascript receivers"),
        # Held out in the round that chose it; its edges were read after that round's mends.
        Project("chevrotain", "npm", "chevrotain@11.0.3",
                "53f0981a4592d346ab75003250a67066a8ce8c1f8973dfd52fce5517f82c4be1", subdir="package/src",
                round="typescript and javascript receivers"),
        Project("prosemirror-model", "npm", "prosemirror-model@1.25.1",
                "0f53bf1c77a4f18e0568892947445c54436e7ad614f75c4edd91a080ad8ca4d4", subdir="package/src",
                round=TSJS2, held_out=True),
    ],

    "php": [
        Project("symfony-console-twig-monolog", "debian", "php-symfony-console php-twig php-monolog",
                subdir="usr/share/php", round=EARLIER),
        Project("composer", "debian", "composer", subdir="usr/share/php", round=DYNAMIC),
        Project("doctrine-dbal", "debian", "php-doctrine-dbal", subdir="usr/share/php", round=DYNAMIC),
        Project("phpseclib3", "debian", "php-phpseclib3", subdir="usr/share/php", round=DYNAMIC, held_out=True),
    ],

    "csharp": [
        Project("pythonnet", "pypi", "pythonnet==3.0.5",
                "48e43ca463941b3608b32b4e236db92d8d40db4c58a75ace902985f76dac21cf", round=EARLIER),
        Project("newtonsoft-json", "debsrc", "newtonsoft-json=6.0.8+dfsg-1.1",
                "3b7c77da971bbe1c6fdbb5cbb634d106a86aa30c82647abd9b23d2f31be0c630", round="issue 61"),
        Project("keepass2", "debsrc", "keepass2=2.47+dfsg-2",
                "023ec3ec467c24b5bbc839973427cd2c0c31ab6f2f209d6172e68b56a5039309", round="issue 61"),
        Project("nunit", "debsrc", "nunit=2.6.4+dfsg-1.1",
                "daebaa04b4a4ccd2ecf120e8d6f315ef51092d06a6aa42223a12fc2cee3dd361", round="issue 61", held_out=True),
    ],

    "rust": [
        Project("similar", "crates", "similar@3.3.0",
                "2bfe70f49889649adf3570fc2c89c7c8a858f05539d5b5befe3707c66483f24e", round=ROUND),
        Project("indicatif", "crates", "indicatif@0.18.6",
                "9433806cd6b4ec1aba79c021c7e4c58fb4c3b9977c085062e611ac929998fb0c", round=ROUND),
        Project("textwrap", "crates", "textwrap@0.16.4",
                "6ecfad6c3abc80a577f2b91c1e412ee57e7a060d430b553c1b0c940974ebcd49", round=ROUND, held_out=True),
    ],

    "cpp": [
        Project("leveldb", "debsrc", "leveldb=1.23-4",
                "9a37f8a6174f09bd622bc723b55881dc541cd50747cbd08831c2a82d620f6d76", round=ROUND),
        Project("tinyxml2", "debsrc", "tinyxml2=9.0.0+dfsg-3.1",
                "96510f47a5db537f70dff3e83dd71fd2180cbba4aa76c589a549467e7f34bc9b", round=ROUND),
        # Held out in the round that chose it; its edges were read after that round's mends,
        # so it is one to mend against now.
        Project("re2", "debsrc", "re2=20220601+dfsg-1",
                "3bc61251da3b0b97be40a8a127818c517c62516e4eda11fc901d29496663df54", round=ROUND),
        Project("jsoncpp", "debsrc", "libjsoncpp=1.9.5-4",
                "f409856e5920c18d0c2fb85276e24ee607d2a09b5e7d5f0a371368903c275da2", round=CPP_OVERLOADS,
                held_out=True),
    ],

    "ruby": [
        Project("rack", "debian", "ruby-rack", subdir="usr", round=DYNAMIC),
        Project("thor", "debian", "ruby-thor", subdir="usr", round=DYNAMIC),
        # Held out in its round; its edges were read and mended on afterwards, so it measures
        # nothing held out any more.
        Project("kramdown", "debian", "ruby-kramdown", subdir="usr", round=DYNAMIC),
        # Held out in its round; its edges were read after that round's mends, so it is one to
        # mend against now.
        Project("liquid", "debian", "ruby-liquid", subdir="usr", round=DYNAMIC2),
        # Held out in this round until its accessor mends were done; its edges were read then, so
        # it is one to mend against now.
        Project("tzinfo", "debian", "ruby-tzinfo", subdir="usr", round=DYNAMIC3),
        # Chosen after the accessor mends and opened once to measure them on a project nobody had
        # read; its edges were read then and mended on, so it is held out no more.
        Project("mustermann", "debian", "ruby-mustermann", subdir="usr", round=DYNAMIC3),
    ],

    "swift": [
        Project("capacitor-ios", "npm", "@capacitor/ios@8.5.2",
                "e81986966d6ab96083351ca686b179f1d952b1d037368e9c21b531ea0c935e51", round=DYNAMIC),
        Project("vision-camera", "npm", "react-native-vision-camera@4.7.3",
                "be679b20c9db2830db380eb223b8a81b6739dede58262e108e5a0ac00d24ca04", round=DYNAMIC),
        # Held out in its round; its edges were read and mended on afterwards, so it measures
        # nothing held out any more.
        Project("stripe-react-native", "npm", "@stripe/stripe-react-native@0.78.0",
                "f6a884a1cbd1f78399b75aa5a0568ed9016e6a8cb04258ff648a353d4a0e6fc0", round=DYNAMIC),
        # Held out in its round; its edges were read after that round's mends, so it is one to
        # mend against now.
        Project("rnmapbox-maps", "npm", "@rnmapbox/maps@10.3.5",
                "7f1f05c1cfe074e7c19b61312fa84d0e27c527fc20b990dbd87fa266da04447e", round=DYNAMIC2),
        Project("expo-image", "npm", "expo-image@58.0.4",
                "9f24a8cf23a797e49f84c01d1befa651e9df394592ea5ec77614d41b24e55295", round=DYNAMIC3,
                held_out=True),
    ],

    "scala": [
        Project("cats-core", "maven", "org.typelevel:cats-core_2.13:2.13.0",
                "e13b1fc9c33fd6f6bee2bb4ea31840d031af727c92c177524d2588ab567a2137", round=JVM_EDGES),
        Project("zio", "maven", "dev.zio:zio_2.13:2.1.24",
                "8ea26bdf516b64cdb84014505e4b56b037789475fe2cc447456c9c89391621ba", round=JVM_EDGES),
        # Held out in the round that chose it; its edges were read after that round's mends,
        # so it is one to mend against now.
        Project("pekko-actor", "maven", "org.apache.pekko:pekko-actor_2.13:1.1.3",
                "5370df34d4dd9628f49b6e9ff05b2f725e3d929a100072ee44d8f07d45dd4e8b", round=JVM_EDGES),
        Project("circe-core", "maven", "io.circe:circe-core_2.13:0.14.9",
                "b9d1b6790d892be2274290713b4860e61ee3e5cccd04ab2ed44dca64b484276a", round=JVM_OVERLOADS,
                held_out=True),
    ],

    "python": [
        Project("marshmallow", "pypi", "marshmallow==3.21.3",
                "4f57c5e050a54d66361e826f94fba213eb10b67b2fdb02c3e0343ce207ba1662",
                subdir="marshmallow-3.21.3/src/marshmallow", round=PYTHON),
        Project("parso", "pypi", "parso==0.8.4",
                "eb3a7b58240fb99099a345571deecc0f9540ea5f4dd2fe14c2a99d6b281ab92d",
                subdir="parso-0.8.4/parso", round=PYTHON),
        Project("pyparsing", "pypi", "pyparsing==3.1.2",
                "a1bac0ce561155ecc3ed78ca94d3c9378656ad4c94c1270de543f621420f94ad",
                subdir="pyparsing-3.1.2/pyparsing", round=PYTHON, held_out=True),
    ],

    "go": [
        Project("chi", "go", "github.com/go-chi/chi/v5@v5.5.0", round="go-receivers"),
        Project("raft", "go", "github.com/hashicorp/raft@v1.8.0", round="go-receivers"),
        Project("echo", "go", "github.com/labstack/echo/v4@v4.16.0", round="go-receivers", held_out=True),
    ],
}
