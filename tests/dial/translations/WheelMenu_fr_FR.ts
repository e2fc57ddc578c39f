<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- A translation for the tests only: the wheel ships none. -->
<TS version="2.1" language="fr_FR">
<context>
    <name>WhMenuController</name>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
</context>
</TS>
