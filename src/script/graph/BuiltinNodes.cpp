// The built-in event, flow-control, variable, call, dispatcher, interface, casting and actor node types.
//
// Each entry is made by one of the catalogue's adders from its pin signature; flags and templates that the adders
// do not set are set on the entry right after it is made. Pins of several of these types are reworked per node
// from its props (NodePins.cpp); how the compiler runs the types without templates is the compiler's business.

#include "script/graph/BuiltinNodes.h"

namespace KGraph {

void appendFlowNodes(std::vector<NodeType>& list) {
    {
        NodeType& entry = addNodeType(list, "Event.BeginPlay", "Event Begin Play", "Events", "-> Then:exec", "Runs once, when the game starts for this actor (or when it is spawned).", "start", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.Tick", "Event Tick", "Events", "-> Then:exec; Delta Seconds:float", "Runs every frame. Delta Seconds is the time since the frame before.", "update frame", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.FixedTick", "Event Fixed Tick", "Events", "-> Then:exec; Step:float", "Runs 60 times a second whatever the frame rate: for pushing bodies and counting in steps.", "fixed update physics", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.EndPlay", "Event End Play", "Events", "-> Then:exec", "Runs when this actor is destroyed, and when the game ends.", "destroyed stop", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.OverlapBegin", "Event Overlap Begin", "Events", "-> Then:exec; Other Actor:actor", "Something walked into this actor's Trigger Volume.", "trigger enter", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.OverlapEnd", "Event Overlap End", "Events", "-> Then:exec; Other Actor:actor", "Something left this actor's Trigger Volume.", "trigger exit leave", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.TriggerEnter", "Event Entered a Trigger", "Events", "-> Then:exec; Trigger:actor", "This actor walked into a Trigger Volume.", "overlap", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.TriggerExit", "Event Left a Trigger", "Events", "-> Then:exec; Trigger:actor", "This actor left a Trigger Volume.", "overlap", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.PlayerEnter", "Event Player Near", "Events", "Radius:float=1 -> Then:exec; Player:actor", "The player came within Radius metres of this actor.", "pickup proximity", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.PlayerExit", "Event Player Away", "Events", "Radius:float=1 -> Then:exec; Player:actor", "The player went further than Radius metres from this actor.", "proximity", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.Interact", "Event Interact", "Events", "-> Then:exec", "The player used this actor (it must be Interactable).", "use press", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.AnyDamage", "Event Any Damage", "Events", "-> Then:exec; Damage:float; Instigator:actor", "Another graph applied damage to this actor (Apply Damage).", "health hurt hit", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.InputAction", "Input Action", "Events", "-> Pressed:exec; Released:exec; Held:exec; Value:float", "An action of the project's input map (Project Settings > Input): pressed, released, and every frame while it is held.", "key button gamepad", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.Key", "Key Event", "Events", "-> Pressed:exec; Released:exec", "A key of the keyboard or a mouse button (E, Space, F1, Mouse1...).", "keyboard input press", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.Custom", "Custom Event", "Events", "-> Then:exec", "An event of your own: call it from this graph, from another actor's graph, from a timer or from the Sequencer.", "add event", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.Signal", "Event Signal", "Events", "-> Then:exec; Arg:any", "Runs when anyone emits the named signal (Emit Signal): a message for the whole level.", "listen message global", 0xff1e1e96);
        entry.event = true;
    }
    {
        NodeType& entry = addNodeType(list, "Event.Construction", "Construction Script", "Events", "-> Then:exec", "A Schematic class's Construction Script: runs in the editor whenever the actor is placed or changed, and in the game when it is made, before Begin Play. Shape the actor's components from its variables here.", "construct build setup user construction", 0xff1e1e96);
        entry.event = true;
    }
    addNodeType(list, "Branch", "Branch", "Flow Control", "In:exec; Condition:bool=false -> True:exec; False:exec", "If the condition is true the True pin runs, otherwise the False pin.", "if else", 0xff695f5f);
    addNodeType(list, "Sequence", "Sequence", "Flow Control", "In:exec -> Then 0:exec; Then 1:exec", "Runs each output in order, one after the other.", "then order", 0xff695f5f);
    addNodeType(list, "ForLoop", "For Loop", "Flow Control", "In:exec; First Index:int=0; Last Index:int=0 -> Loop Body:exec; Index:int; Completed:exec", "Runs Loop Body once for every index from First to Last (both included), then Completed.", "repeat count", 0xff695f5f);
    addNodeType(list, "ForLoopWithBreak", "For Loop with Break", "Flow Control", "In:exec; First Index:int=0; Last Index:int=0; Break:exec -> Loop Body:exec; Index:int; Completed:exec", "A For Loop that stops early when Break runs.", "repeat count stop", 0xff695f5f);
    addNodeType(list, "ForEach", "For Each Loop", "Flow Control", "In:exec; Array:array<any>! -> Loop Body:exec; Element:any; Index:int; Completed:exec", "Runs Loop Body once for every element of the array, then Completed.", "array iterate", 0xff695f5f);
    addNodeType(list, "ForEachWithBreak", "For Each Loop with Break", "Flow Control", "In:exec; Array:array<any>!; Break:exec -> Loop Body:exec; Element:any; Index:int; Completed:exec", "A For Each Loop that stops early when Break runs.", "array iterate stop", 0xff695f5f);
    addNodeType(list, "ForEachMap", "For Each in Map", "Flow Control", "In:exec; Map:map<string,any>! -> Loop Body:exec; Key:any; Value:any; Completed:exec", "Runs Loop Body once for every key of the map (in order of the keys), then Completed.", "map iterate pairs", 0xff695f5f);
    addNodeType(list, "While", "While Loop", "Flow Control", "In:exec; Condition:bool=false -> Loop Body:exec; Completed:exec", "Runs Loop Body again and again while the condition is true (at most 1,000,000 times), then Completed.", "repeat until", 0xff695f5f);
    addNodeType(list, "DoOnce", "Do Once", "Flow Control", "In:exec; Reset:exec; Start Closed:bool=false -> Completed:exec", "Lets the flow through one time only, until Reset runs.", "single first", 0xff695f5f);
    addNodeType(list, "DoN", "Do N", "Flow Control", "In:exec; N:int=1; Reset:exec -> Exit:exec; Counter:int", "Lets the flow through N times, until Reset runs.", "times count", 0xff695f5f);
    addNodeType(list, "Gate", "Gate", "Flow Control", "Enter:exec; Open:exec; Close:exec; Toggle:exec; Start Closed:bool=false -> Exit:exec", "Enter goes on to Exit only while the gate is open. Open, Close and Toggle change it.", "door allow block", 0xff695f5f);
    addNodeType(list, "FlipFlop", "Flip Flop", "Flow Control", "In:exec -> A:exec; B:exec; Is A:bool", "Runs A the first time, B the second, A the third...", "toggle alternate", 0xff695f5f);
    addNodeType(list, "Delay", "Delay", "Flow Control", "In:exec; Duration:float=0.2 -> Completed:exec", "Goes on after Duration seconds. While it waits, running it again does nothing.", "wait sleep timer", 0xff695f5f);
    addNodeType(list, "RetriggerableDelay", "Retriggerable Delay", "Flow Control", "In:exec; Duration:float=0.2 -> Completed:exec", "Goes on after Duration seconds. Running it again while it waits starts the wait over.", "wait sleep timer restart", 0xff695f5f);
    addNodeType(list, "SetTimer", "Set Timer by Event", "Flow Control", "In:exec; Time:float=1; Looping:bool=false -> Then:exec; Timer:exec; Handle:int", "Runs the Timer pin after Time seconds - again and again when Looping. Clear Timer (Handle) stops it.", "every after repeat interval", 0xff695f5f);
    addNodeType(list, "SwitchInt", "Switch on Int", "Flow Control", "In:exec; Selection:int=0 -> Default:exec", "Runs the output whose number is the selection, or Default.", "case select", 0xff695f5f);
    addNodeType(list, "SwitchString", "Switch on String", "Flow Control", "In:exec; Selection:string -> Default:exec", "Runs the output whose text is the selection, or Default.", "case select", 0xff695f5f);
    addExpressionNode(list, "Select", "Select", "Flow Control", "Condition:bool=false; A:any; B:any -> Result:any", "KG.sel({Condition}, {A}, {B})", "A when the condition is true, otherwise B.", "choose pick ternary", 0xff695f5f);
    addExpressionNode(list, "SelectIndex", "Select by Index", "Flow Control", "Index:int=0; Option 0:any; Option 1:any; Option 2:any; Option 3:any -> Result:any", "KG.pick({Index}, {Option 0}, {Option 1}, {Option 2}, {Option 3})", "The option whose number is the index.", "choose pick", 0xff695f5f);
    addNodeType(list, "Reroute", "Reroute", "Flow Control", "In:any -> Out:any", "A bend in a wire, to keep the graph tidy.", "knot wire", 0xff695f5f);
    addNodeType(list, "Comment", "Comment", "Flow Control", "", "A box with a note around a group of nodes.", "note box group", 0xff695f5f);
    addNodeType(list, "Return", "Return", "Flow Control", "In:exec", "Ends the function and gives its outputs back.", "exit result", 0xff695f5f);
    {
        NodeType& entry = addNodeType(list, "FunctionEntry", "Function", "Flow Control", "-> Then:exec", "Where the function starts, with its inputs.", "", 0xff965528);
        entry.hidden = true;
    }
    {
        NodeType& entry = addNodeType(list, "MacroInputs", "Inputs", "Flow Control", "", "What goes into the macro.", "", 0xff786e6e);
        entry.hidden = true;
    }
    {
        NodeType& entry = addNodeType(list, "MacroOutputs", "Outputs", "Flow Control", "", "What comes out of the macro.", "", 0xff786e6e);
        entry.hidden = true;
    }
    {
        NodeType& entry = addNodeType(list, "VarGet", "Get Variable", "Variables", "-> Value:any", "The value of a variable of this graph.", "", 0xff467828);
        entry.hidden = true;
    }
    {
        NodeType& entry = addNodeType(list, "VarSet", "Set Variable", "Variables", "In:exec; Value:any -> Then:exec; Value:any", "Changes a variable of this graph.", "", 0xff467828);
        entry.hidden = true;
    }
    {
        NodeType& entry = addNodeType(list, "LocalGet", "Get Local", "Variables", "-> Value:any", "The value of a local variable or an input of this function.", "", 0xff467828);
        entry.hidden = true;
    }
    {
        NodeType& entry = addNodeType(list, "LocalSet", "Set Local", "Variables", "In:exec; Value:any -> Then:exec; Value:any", "Changes a local variable of this function.", "", 0xff467828);
        entry.hidden = true;
    }
    {
        NodeType& entry = addNodeType(list, "CallFunction", "Call Function", "Functions", "In:exec -> Then:exec", "Runs a function of this graph.", "", 0xff965528);
        entry.hidden = true;
    }
    {
        NodeType& entry = addNodeType(list, "CallMacro", "Macro", "Macros", "", "A macro of this graph: its nodes are put here when the graph is compiled.", "", 0xff786e6e);
        entry.hidden = true;
    }
    {
        NodeType& entry = addNodeType(list, "CallEvent", "Call Custom Event", "Events", "In:exec -> Then:exec", "Runs a custom event of this graph.", "", 0xff965528);
        entry.hidden = true;
    }
    {
        NodeType& entry = addNodeType(list, "CallParent", "Call Parent", "Functions", "In:exec -> Then:exec", "Runs what the parent class does here (its function, or its handling of this event).", "super base inherited", 0xff965528);
        entry.hidden = true;
    }
    {
        NodeType& entry = addNodeType(list, "CallLibrary", "Library Function", "Functions", "In:exec -> Then:exec", "A function of a Schematic Function Library.", "", 0xff965528);
        entry.hidden = true;
    }
    addNodeType(list, "SpawnActor", "Spawn Actor from Class", "Actors", "In:exec; Class:class; Location:vec3; Yaw:float=0 -> Then:exec; Return Value:actor", "Makes an actor of a Schematic class at a place, with the values of its Expose on Spawn variables (they are set before its Construction Script and Begin Play).", "create new schematic instance spawn class", 0xff965528);
    {
        NodeType& entry = addNodeType(list, "DispatcherCall", "Call Dispatcher", "Event Dispatchers", "In:exec -> Then:exec", "Tells everyone who is bound to the dispatcher.", "", 0xff965528);
        entry.hidden = true;
    }
    addNodeType(list, "DispatcherBind", "Bind Event", "Event Dispatchers", "In:exec; Target:actor@ -> Then:exec; Event:exec", "Runs the Event pin whenever the target actor calls the dispatcher.", "", 0xff965528);
    addNodeType(list, "DispatcherUnbind", "Unbind All Events", "Event Dispatchers", "In:exec; Target:actor@ -> Then:exec", "Nobody listens to the target's dispatcher any more.", "", 0xff965528);
    addNodeType(list, "InterfaceCall", "Interface Message", "Interfaces", "In:exec; Target:actor! -> Then:exec; Implemented:bool", "Calls a function of an interface on another actor's graph. Nothing happens when that graph does not have it.", "message call other", 0xff965528);
    addExpressionNode(list, "ImplementsInterface", "Does Implement Interface", "Interfaces", "Target:actor!; Interface:string -> Result:bool", "KG.implements({Target}, {Interface})", "Does the actor's graph implement the interface with this name?", "has interface", 0xff78781e);
    addNodeType(list, "CallByName", "Call Function by Name", "Interfaces", "In:exec; Target:actor!; Function:string; A:any?; B:any?; C:any?; D:any? -> Then:exec; Found:bool; Result:any", "Calls a function or custom event of another actor's graph by its name, with up to four values.", "message other actor", 0xff965528);
    addNodeType(list, "Cast", "Cast To Graph Class", "Casting", "In:exec; Object:actor! -> Then:exec; Cast Failed:exec; As Class:actor", "Is the actor's graph of this class? Then goes on with the actor as that class, otherwise Cast Failed.", "is a class convert", 0xff78781e);
    addExpressionNode(list, "GetGraphVar", "Get Variable of Actor", "Casting", "Target:actor!; Variable:string -> Value:any", "KG.getvar({Target}, {Variable})", "A variable of another actor's graph, by its name (nothing when the actor has no graph or no such variable).", "other actor property", 0xff467828);
    addActionNode(list, "SetGraphVar", "Set Variable of Actor", "Casting", "Target:actor!; Variable:string; Value:any", "KG.setvar({Target}, {Variable}, {Value})", "Changes a variable of another actor's graph, by its name.", "other actor property", 0xff467828);
    addExpressionNode(list, "Self", "Self", "Actors", "-> Self:actor", "{self}", "This actor: the one the graph is on.", "this me", 0xff467828);
    addExpressionNode(list, "IsValid", "Is Valid", "Actors", "Actor:actor? -> Valid:bool", "KG.valid({Actor})", "Is there an actor on this wire, and does it still exist?", "exists null none", 0xff78781e);
    addNodeType(list, "IsValidBranch", "Is Valid (branch)", "Actors", "In:exec; Actor:actor? -> Is Valid:exec; Is Not Valid:exec", "Goes one way when the actor exists, the other when it does not.", "exists null none", 0xff78781e);
    addActionNode(list, "ApplyDamage", "Apply Damage", "Actors", "Target:actor!; Damage:float=10; Instigator:actor@ -> Received:bool", "{>Received} = KG.damage({Target}, {Damage}, {Instigator})", "Runs Event Any Damage of the target's graph. Received is false when it has none.", "hurt hit health", 0xff965528);
    addActionNode(list, "Print", "Print String", "Development", "Text:string=\"Hello\"; On Screen:bool=true; Seconds:float=2", "KG.print({Text}, {On Screen}, {Seconds})", "Writes the text in the Output Log and, when On Screen is set, on the game's screen.", "log debug message", 0xff965528);
    addExpressionNode(list, "GameGet", "Get Game Value", "Game", "Name:string; Default:any? -> Value:any", "KG.default(Game[{Name}], {Default})", "A value every graph and script of the game shares (the table Game) - or Default while nobody has set it.", "global shared state", 0xff467828);
    addActionNode(list, "GameSet", "Set Game Value", "Game", "Name:string; Value:any", "Game[{Name}] = {Value}", "Changes a value every graph and script of the game shares (the table Game).", "global shared state", 0xff467828);
    addExpressionNode(list, "MakeSpawnOptions", "Make Spawn Options", "Actors", "Scale:float=1; Color:rgb; Physics:bool=false; Mass:float=1; Collision:bool=false -> Options:map<string,any>", "KG.spawn_options({Scale}, {Color}, {Physics}, {Mass}, {Collision})", "What a spawned shape is like: its size and colour, whether it falls (Physics) or blocks (Collision).", "spawn settings", 0xff965528);
}

std::vector<NodeType> builtinNodeTypes() {
    std::vector<NodeType> list;
    list.reserve(194);
    appendFlowNodes(list);
    appendValueNodes(list);
    return list;
}

} // namespace KGraph
